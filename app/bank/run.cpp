/*
 * Runs a bank's page script by starting it once and then polling for its answer until a result, an
 * error or a deadline ends the run. Each answer passes from the page's text through a parser that
 * remembers repeated member names, then through strict readers that produce typed records.
 * Accounts come back as one JSON value, while statements are decoded and handed to the handler one
 * by one. Both kinds of run hold the same process-wide lock from before the start until they
 * return, and the page's address is checked before each of their evaluations.
 */
#include "app/bank/run.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "app/bank/address.hpp"
#include "app/bank/scripts.hpp"
#include "core/json_kind.hpp"

namespace vornelok::bank::run {

std::mutex TURN;

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kStartTimeout = 10s;
constexpr std::chrono::seconds kQueryPollTimeout = 10s;
constexpr std::chrono::seconds kFetchPollTimeout = 30s;
constexpr std::chrono::milliseconds kQueryPause = 400ms;
constexpr std::chrono::milliseconds kFetchPause = 700ms;
constexpr std::chrono::seconds kQueryTime = 30s;
constexpr std::chrono::seconds kTimePerJob = 240s;

// Lets `in_progress` answer without touching the mutex. It is 1 while a `Turn` holds the lock and
// 0 otherwise; a thread still waiting for the lock is not counted.
std::atomic<int> runs{0};

// Builds the tree from parser events and notes every member named twice in its object.
class Builder {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool b) { return value(b); }
    bool number_integer(Json::number_integer_t n) { return value(n); }
    bool number_unsigned(Json::number_unsigned_t n) { return value(n); }
    bool number_float(Json::number_float_t n, const Json::string_t&) { return value(n); }
    bool string(Json::string_t& s) { return value(std::move(s)); }
    bool binary(Json::binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // The name waits here for the value event that follows. A container is placed when it opens,
    // before its own keys overwrite `key_`.
    bool key(Json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    // Returning false stops the parser, and the flag makes `finish` drop the half-built tree
    // together with its repeated names.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        failed_ = true;
        return false;
    }

    Answer finish() && {
        if (failed_) return Answer{};
        return Answer{std::move(root_), std::move(repeated_)};
    }

private:
    // A container still being filled, with its JSON pointer. The raw pointer stays good because
    // only the innermost open container grows: an array may move its elements when it grows, but
    // by then they are all closed.
    struct Open {
        Json* value;
        std::string pointer;
    };

    template <class V>
    bool value(V&& v) {
        place(Json(std::forward<V>(v)));
        return true;
    }

    // Puts a value at the root, at the end of the open array or under the pending key, and returns
    // its address and pointer. For {"result":{"key":1,"key":2}} the second key finds the first one
    // present, so "/result/key" is noted and 2 is kept.
    std::pair<Json*, std::string> place(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return {&root_, ""};
        }
        auto& [parent, at] = stack_.back();
        if (parent->is_array()) {
            auto pointer = fmt::format("{}/{}", at, parent->size());
            parent->push_back(std::move(v));
            return {&parent->back(), pointer};
        }
        auto pointer = fmt::format("{}/{}", at, key_);
        if (parent->contains(key_)) repeated_.insert(pointer);
        return {&((*parent)[key_] = std::move(v)), pointer};
    }

    bool open(Json container) {
        auto [value, pointer] = place(std::move(container));
        stack_.push_back(Open{value, std::move(pointer)});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Open> stack_;
    std::string key_;
    std::set<std::string> repeated_;
    bool failed_ = false;
};

// The members of one record, by name from an object or by position from an array.
class Members {
public:
    // The answer, the value and the names are held by reference or view, so they must outlive this
    // object.
    Members(const Answer& answer, const Json& value, std::string at, std::string_view record,
            std::span<const std::string_view> names)
        : answer_(answer), value_(value), at_(std::move(at)), record_(record), names_(names) {}

    // Must pass before `get`, which indexes an array without a bounds check. An array needs
    // exactly one element per name; an object may carry extra members, which are ignored.
    Status check() const {
        if (value_.is_object()) return {};
        if (!value_.is_array()) return fail("invalid type: {}, expected struct {}", json_kind(value_), record_);
        if (value_.size() != names_.size())
            return fail("invalid length {}, expected struct {} with {} elements", value_.size(), record_, names_.size());
        return {};
    }

    // The member, or null when an optional one is absent.
    Result<const Json*> get(std::size_t index, bool required) const {
        auto name = names_[index];
        if (value_.is_array()) return &value_[index];
        // The tree holds just the last of two equal names, so the repeat has to be caught before
        // the lookup. Arrays return earlier because their elements have no names.
        if (answer_.repeated.contains(fmt::format("{}/{}", at_, name))) return fail("duplicate field `{}`", name);
        auto found = value_.find(name);
        if (found != value_.end()) return &*found;
        if (required) return fail("missing field `{}`", name);
        return nullptr;
    }

    // Must build the same path as `Builder::place`, such as "/result" for an object or "/1" for an
    // array, or repeats inside a nested record would go unnoticed.
    std::string pointer(std::size_t index) const {
        return value_.is_array() ? fmt::format("{}/{}", at_, index) : fmt::format("{}/{}", at_, names_[index]);
    }

private:
    const Answer& answer_;
    const Json& value_;
    std::string at_;
    std::string_view record_;
    std::span<const std::string_view> names_;
};

// Takes a non-null pointer, which `get` guarantees for a required member.
Result<bool> boolean(const Json* value) {
    if (!value->is_boolean()) return fail("invalid type: {}, expected a boolean", json_kind(*value));
    return value->get<bool>();
}

Result<std::optional<std::string>> optional_text(const Json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) return fail("invalid type: {}, expected a string", json_kind(*value));
    return value->get<std::string>();
}

// The parser reports -1 as a signed integer and 1 as an unsigned one, so a negative number gets
// its own message, while 1.5 or a string fails the second test. The pointer must not be null.
Result<std::uint64_t> key(const Json* value) {
    if (value->is_number_integer() && !value->is_number_unsigned()) return fail("invalid value: integer, expected u64");
    if (!value->is_number_unsigned()) return fail("invalid type: {}, expected u64", json_kind(*value));
    return value->get<std::uint64_t>();
}

// `at` is the record's own JSON pointer, needed to find repeated names inside it. Whether `ok`
// agrees with `data` and `error` is not checked here.
Result<JobResult> read_job(const Answer& answer, const Json& value, std::string at) {
    static constexpr std::array<std::string_view, 4> kNames{"key", "ok", "data", "error"};
    Members members(answer, value, std::move(at), "JobResult", kNames);
    TRY(members.check());
    JobResult job;
    job.key = TRY(key(TRY(members.get(0, true))));
    job.ok = TRY(boolean(TRY(members.get(1, true))));
    job.data = TRY(optional_text(TRY(members.get(2, false))));
    job.error = TRY(optional_text(TRY(members.get(3, false))));
    return job;
}

// Standard base64 with its padding; any other character, a missing pad or stray bits after the
// last byte is refused.
std::optional<std::vector<unsigned char>> base64(std::string_view text) {
    // Maps each byte to its six-bit value, with -1 for bytes outside the alphabet. '=' is also -1,
    // so a pad anywhere but in the last two places is refused.
    static constexpr auto kValues = [] {
        std::array<int, 256> values{};
        values.fill(-1);
        constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
        return values;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() - pad; ++i) {
        int value = kValues[static_cast<unsigned char>(text[i])];
        if (value < 0) return std::nullopt;
        // `bits` collects six bits per character and gives up a byte once eight are there. "QQ=="
        // reads 16 and 16, making 1040 in 12 bits: 1040 >> 4 is 65, the letter A, and the four
        // bits left are zero.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    // Leftover bits must be zero, so that one byte sequence has just one accepted text. "QR=="
    // would also give A but leaves a 1 behind and is refused.
    if (bits != 0) return std::nullopt;
    return bytes;
}

constexpr std::string_view kReloaded = "страница банка перезагрузилась — запустите снова";

// Starts a script: it must answer true; the page must still be the bank's afterwards.
Status start(Page& page, const Bank& bank, const std::string& script) {
    TRY(check_origin(page, bank));
    auto started = TRY(eval(page, script, kStartTimeout));
    // Text that is not JSON was read as null, so it fails here as well.
    if (started.value != Json(true)) return fail("скрипт банка не запустился");
    return check_origin(page, bank);
}

// One poll: the page's answer, null being a reloaded page.
Result<Answer> poll(Page& page, const Bank& bank, std::string_view script, std::chrono::seconds timeout) {
    TRY(check_origin(page, bank));
    auto answer = TRY(eval(page, std::string(script), timeout));
    if (answer.value.is_null()) return fail(std::string(kReloaded));
    return answer;
}

}  // namespace

// The count rises only after the lock is taken, and the destructor's body lowers it before the
// member releases the lock, so two runs are never counted at once.
Turn::Turn() : lock_(TURN) { ++runs; }
Turn::~Turn() { --runs; }

bool in_progress() { return runs.load() > 0; }

// The parser's return value can be ignored because the builder records a failure itself. Text
// after the first JSON value is a failure too.
Answer parse(std::string_view text) {
    Builder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return std::move(builder).finish();
}

// Does not look at the address itself; callers run `check_origin` first.
Result<Answer> eval(Page& page, const std::string& script, std::chrono::seconds timeout) {
    auto text = TRY(page.evaluate(script, timeout));
    if (!text) return fail("окно банка не отвечает");
    return parse(*text);
}

Status check_origin(Page& page, const Bank& bank) {
    auto address = TRY(page.address());
    auto parsed = parse_address(address);
    if (!parsed || !on_host(*parsed, bank.host)) return fail("окно банка ушло с {} — вернитесь на сайт банка", bank.host);
    return {};
}

Result<Query> read_query(const Answer& answer) {
    static constexpr std::array<std::string_view, 3> kNames{"done", "value", "error"};
    Members members(answer, answer.value, "", "Query", kNames);
    TRY(members.check());
    Query query;
    query.done = TRY(boolean(TRY(members.get(0, true))));
    // The value is copied, so the query does not depend on the answer's lifetime.
    if (const Json* value = TRY(members.get(1, false)); value != nullptr && !value->is_null()) query.value = *value;
    query.error = TRY(optional_text(TRY(members.get(2, false))));
    return query;
}

Result<Poll> read_poll(const Answer& answer) {
    static constexpr std::array<std::string_view, 3> kNames{"done", "result", "error"};
    Members members(answer, answer.value, "", "Poll", kNames);
    TRY(members.check());
    Poll poll;
    poll.done = TRY(boolean(TRY(members.get(0, true))));
    if (const Json* result = TRY(members.get(1, false)); result != nullptr && !result->is_null())
        poll.result = TRY(read_job(answer, *result, members.pointer(1)));
    poll.error = TRY(optional_text(TRY(members.get(2, false))));
    return poll;
}

// `key` is the job's index in the span, which the script sends back with each result so that
// `fetch` can tell which job it belongs to.
std::string jobs_json(std::span<const plan::Job> jobs) {
    Json list = Json::array();
    for (std::size_t key = 0; key < jobs.size(); ++key) {
        const auto& job = jobs[key];
        // The object's members come out in name order: from, id, key, to.
        list.push_back(Json{{"key", key}, {"id", job.id}, {"from", job.from}, {"to", job.to}});
    }
    // Non-ASCII characters are escaped and invalid UTF-8 is replaced instead of throwing, so the
    // text can be pasted into a script call as plain ASCII.
    return list.dump(-1, ' ', true, Json::error_handler_t::replace);
}

Result<Json> query(Page& page, const Bank& bank, Clock& clock) {
    Turn turn;
    TRY(start(page, bank, fmt::format("({})()", bank.accounts_script)));
    auto deadline = clock.now() + kQueryTime;
    for (;;) {
        clock.sleep(kQueryPause);
        auto answer = TRY(poll(page, bank, scripts::accounts_poll, kQueryPollTimeout));
        auto polled = read_query(answer);
        if (!polled) return fail("ответ скрипта: {}", polled.error());
        if (polled->done) {
            if (polled->error) return fail(std::move(*polled->error));
            if (!polled->value) return fail("скрипт не вернул ответа");
            return std::move(*polled->value);
        }
        // Checked after the poll, so an answer that arrives in the last poll still counts even
        // when the time has run out.
        if (clock.now() > deadline) return fail("банк не ответил вовремя");
    }
}

Status fetch(Page& page, const Bank& bank, std::span<const plan::Job> jobs, const Handler& handler, Clock& clock) {
    Turn turn;
    TRY(start(page, bank, fmt::format("({})({})", bank.statement_script, jobs_json(jobs))));
    // The script has still been started with an empty list, so a failing start is reported even
    // without jobs.
    if (jobs.empty()) return {};
    // One limit shared by all jobs, not one for each: three jobs get 720 seconds together, and the
    // time spent in the handler counts too.
    auto deadline = clock.now() + kTimePerJob * static_cast<int>(jobs.size());
    std::size_t open = jobs.size();
    for (;;) {
        if (clock.now() > deadline) return fail("банк не ответил вовремя");
        clock.sleep(kFetchPause);
        auto answer = TRY(poll(page, bank, scripts::statement_poll, kFetchPollTimeout));
        auto polled = read_poll(answer);
        if (!polled) return fail("ответ скрипта: {}", polled.error());
        // A result is taken before `done` is looked at, so one that arrives together with `done`
        // is not lost.
        if (const auto& result = polled->result) {
            // The key comes from the page, so it is bounded before it is narrowed and reaches the
            // handler as an index.
            if (result->key >= jobs.size()) return fail("ответ скрипта: неизвестное задание");
            auto index = static_cast<std::size_t>(result->key);
            if (result->ok) {
                // A file that does not decode goes to the handler as that job's failure, and the
                // run carries on with the others.
                handler(index, decode(result->data));
            } else {
                handler(index, fail(result->error.value_or("ошибка без описания")));
            }
            // The run ends with the last expected result, without waiting for the script to report
            // `done`.
            if (--open == 0) return {};
        } else if (polled->done) {
            if (polled->error) return fail(std::move(*polled->error));
            return fail("скрипт завершился, не вернув всех справок");
        }
    }
}

Result<std::vector<unsigned char>> decode(const std::optional<std::string>& data, std::size_t max_data) {
    if (!data) return fail("нет файла");
    // Tested before decoding, so the size of the buffer is bounded by the cap.
    if (data->size() > max_data) return fail("файл слишком большой");
    auto bytes = base64(*data);
    if (!bytes) return fail("файл повреждён");
    constexpr std::string_view kMagic = "%PDF-";
    // The length test must come first, because the comparison reads five bytes; empty text decodes
    // to no bytes and is refused here.
    if (bytes->size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes->begin())) return fail("банк вернул не PDF");
    return std::move(*bytes);
}

}  // namespace vornelok::bank::run
