// Every read command on a generated book that holds ONE bad stored value answers a reply or its
// error text, within seconds of processor time and a bounded amount of memory, and leaves the file
// as it was.
//
// Each case runs its reads in a forked child on a fresh state of its own: a value that ends the
// process (a signal, an abort, a sanitizer report) or holds it too long must fail one case and name
// the command, not end the test program, and a signal cannot be caught in-process. One fork per
// case keeps the book loaded once for all its reads, where a `vrk` process per call would start a
// sanitized program and load the book for each; after a child dies the reads go on in a new child
// from the next command, so one fault does not hide the others. The `vrk` test at the end checks
// the faults that used to end the process end to end: exit status 1 and the message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/state.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/sys/process.hpp"
#include "core/text.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_secret_tool.hpp"
#include "tools/book_data.hpp"

namespace vornelok::bad_values_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sanitized build reads a book several times slower than the release build; 2,000 operations
// keep the whole table within a few minutes of processor time there, and a text copied once per
// operation still shows in memory.
constexpr std::size_t kOperations = 2000;
// VORNELOK_BAD_VALUES_OPERATIONS asks for a book of another size: a release build of this program
// runs the table on the 20,000 operations of a realistic book within the same bounds.
std::size_t book_operations() {
    const char* asked = std::getenv("VORNELOK_BAD_VALUES_OPERATIONS");
    std::size_t count = 0;
    if (!asked || std::from_chars(asked, asked + std::strlen(asked), count).ec != std::errc() || count == 0)
        return kOperations;
    return count;
}
// The broker rows are seeded apart from the ledger, and how many operations it holds changes
// nothing in how their values are read: their families spoil a ledger of a tenth of the size. A
// case there takes 1.6 s of processor time instead of 2.6 s, and they are half the table's cases.
constexpr std::size_t kBrokerOperations = 200;
constexpr std::string_view kToday = "2025-01-01";
// The processor time one read may take; past the hang limit of the child's processor time (all
// its threads) a read counts as hung and the child is stopped. Processor time, not the clock,
// bounds a read, so that a loaded machine cannot fail the test; the clock only stops a read that
// waits on something for minutes without working.
constexpr auto kReadTime = std::chrono::milliseconds(5000);
constexpr auto kHangLimit = std::chrono::seconds(120);
constexpr auto kStuckLimit = std::chrono::seconds(300);
// What one read may add to the child's resident memory: a few times what the reads of the valid
// book add in the sanitized build; a megabyte copied once per operation goes far past it.
constexpr std::size_t kReadMemory = std::size_t{96} << 20;
// The child is stopped past this, so that a runaway read cannot take the machine's memory.
constexpr std::size_t kMemoryLimit = std::size_t{1536} << 20;
// What a read may add beyond the same read on the valid book when one stored text is a megabyte:
// some copies of the text (the view's records, the reply, its text), never one per operation.
constexpr std::size_t kTextSlack = std::size_t{64} << 20;
// A label or an account's name is also shown inside the operation texts that name it: each
// distinct shown text holds a copy (a few hundred here), and the reads that go over the shown
// texts go over each copy, once per distinct text, not once per operation. The sanitized build
// allocates and folds those copies tens of times slower than the release build, where such a
// read stays within a second on 20,000 operations; so here they are bounded in memory and by the
// hang limit, and their time is measured in the release build.
constexpr std::size_t kShownSlack = std::size_t{320} << 20;
constexpr std::size_t kErrorLimit = 1024;  // an error text is read by a person
constexpr auto kPoll = std::chrono::milliseconds(50);

// Rows of the tables the generator leaves empty, so that a bad value there is read too: a
// snapshot, a card, a salary party with pay days, a category rule and a proposal, the budget, the
// key rate, and a broker account holding one bond with its coupons, maturity and history (a
// coupon paid in the year the tax year is asked for).
constexpr std::string_view kSeed = R"sql(
    INSERT INTO snapshot (account, day, amount, note) VALUES
        ('sber/card', '2024-06-30', 1500000, 'сверка'), ('t-bank/card', '2023-12-31', 250000, NULL);
    INSERT INTO card (tail, holder) VALUES ('1001', 'Мария Петровна С.');
    UPDATE party SET category = (SELECT id FROM category WHERE code = 'salary'), distribute = 1, pay_days = '5,20'
        WHERE id = 1;
    INSERT INTO category_rule (category, pattern) SELECT id, 'DODO PIZZA' FROM category WHERE code = 'other';
    INSERT INTO op_category (account, fp, category)
        SELECT account, fp, (SELECT id FROM category WHERE code = 'fee') FROM operation WHERE id = 10;
    INSERT INTO proposal (created, category, pattern, note)
        SELECT '2024-12-01T10:00:00', id, 'KFC', '' FROM category WHERE code = 'other';
    INSERT INTO budget_account (account, since, role, mode, amount, payouts) VALUES
        ('sber/card', '2024-01-01', 'income', NULL, 100000, 'all'),
        ('t-bank/card', '2024-01-01', 'expense', 'fixed', 2000000, 'all'),
        ('alfa/card', '2024-01-01', 'savings', NULL, NULL, 'all');
    INSERT INTO budget_item (name, since, amount, payout, account) VALUES ('Кружок', '2024-01-01', 300000, '20', NULL);
    INSERT INTO cbr_macro (month, key_rate, inflation) VALUES ('2024-11', '21', '8.9'), ('2024-12', '21', '9.5');
    INSERT INTO invest_account (id, name, kind, opened, closed, folder) VALUES
        ('broker-1', 'Брокерский', 'брокерский', '2022-01-10', NULL, NULL);
    INSERT INTO invest_instrument (uid, figi, ticker, class_code, name, kind, currency, nominal, maturity) VALUES
        ('bond-a', 'FBOND', 'RU000A', 'TQCB', 'Облигация А', 'bond', 'RUB', '1000', '2027-06-01'),
        ('share-b', 'FSHARE', 'SBER', 'TQBR', 'Сбербанк', 'share', 'RUB', NULL, NULL);
    INSERT INTO invest_operation (id, account, parent, time, day, kind, state, instrument, payment, currency, price,
                                  commission, quantity, name, description) VALUES
        ('op-1', 'broker-1', NULL, '2022-01-10T07:00:00Z', '2022-01-10', 'INPUT', 'EXECUTED', NULL, '200000', 'RUB',
         NULL, NULL, 0, '', ''),
        ('op-2', 'broker-1', NULL, '2022-01-11T07:00:00Z', '2022-01-11', 'BUY', 'EXECUTED', 'bond-a', '-99000', 'RUB',
         '990', '10', 100, 'Облигация А', ''),
        ('op-3', 'broker-1', NULL, '2023-06-01T07:00:00Z', '2023-06-01', 'COUPON', 'EXECUTED', 'bond-a', '4000',
         'RUB', NULL, NULL, 0, 'Облигация А', ''),
        ('op-4', 'broker-1', NULL, '2023-07-03T07:00:00Z', '2023-07-03', 'BUY', 'EXECUTED', 'share-b', '-25000',
         'RUB', '250', NULL, 100, 'Сбербанк', ''),
        ('op-5', 'broker-1', NULL, '2024-06-01T07:00:00Z', '2024-06-01', 'COUPON', 'EXECUTED', 'bond-a', '4000',
         'RUB', NULL, NULL, 0, 'Облигация А', '');
    INSERT INTO invest_position (account, day, instrument, kind, quantity, average, price, nkd, currency, yield) VALUES
        ('broker-1', '2024-12-30', 'bond-a', 'bond', '100', '990', '985.5', '12.3', 'RUB', '1200'),
        ('broker-1', '2024-12-30', 'share-b', 'share', '100', '250', '270', NULL, 'RUB', '2000');
    INSERT INTO invest_value (account, day, total, currency, synced) VALUES
        ('broker-1', '2024-12-30', '152000', 'RUB', '2024-12-30T10:00:00+00:00');
    INSERT INTO invest_bond (uid, coupons_per_year, call_date, risk, sector, rating, nominal, maturity) VALUES
        ('bond-a', 2, NULL, 'низкий', 'финансы', 'AA', '1000', '2027-06-01');
    INSERT INTO invest_coupon (instrument, number, day, pay, currency, kind, period) VALUES
        ('bond-a', 1, '2024-06-01', '40', 'RUB', 'фиксированный', 182),
        ('bond-a', 2, '2024-12-01', '40', 'RUB', 'фиксированный', 183),
        ('bond-a', 3, '2025-06-01', '40', 'RUB', 'фиксированный', 182),
        ('bond-a', 4, '2025-12-01', '40', 'RUB', 'фиксированный', 183);
    INSERT INTO invest_event (instrument, kind, number, day, pay, value, note) VALUES
        ('bond-a', 'MTY', 1, '2026-06-01', '500', '50', ''), ('bond-a', 'MTY', 2, '2027-06-01', NULL, NULL, '');
    INSERT INTO invest_candle (instrument, day, close) VALUES ('bond-a', '2024-12-27', '98.55');
    INSERT INTO invest_history (account, day, cash, securities) VALUES
        ('broker-1', '2024-11-30', '1000', '150000'), ('broker-1', '2024-12-30', '1200', '151000');)sql";

// The generated book with the seeded rows. Made once per build of this test program and shared by
// its processes (ctest runs each family in a process of its own); a lock keeps them from making it
// twice at once.
class SharedBook {
public:
    static fs::path file(std::size_t operations) {
        auto stamp = fs::last_write_time("/proc/self/exe").time_since_epoch().count();
        fs::path made =
            fs::path(VORNELOK_BINARY_DIR) / "tests" / fmt::format("bad-values-{}-{}.db", operations, stamp);
        fs::path lock_file = made;
        lock_file += ".lock";
        int lock = ::open(lock_file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        EXPECT_GE(lock, 0) << std::strerror(errno);
        ::flock(lock, LOCK_EX);
        if (!fs::exists(made)) make(made, operations);
        ::close(lock);
        return made;
    }

private:
    static void make(const fs::path& made, std::size_t operations) {
        fs::path scratch = made;
        scratch += ".new";
        auto generated = tools::book_data::generate(scratch, "", {.operations = operations});
        ASSERT_TRUE(generated) << generated.error();
        auto db = store::sqlite::Connection::open(scratch, store::sqlite::Mode::read_write);
        ASSERT_TRUE(db) << db.error();
        auto seeded = db->exec(kSeed);
        ASSERT_TRUE(seeded) << seeded.error();
        fs::rename(scratch, made);
    }
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Whether a text is one JSON value and white space around it: UTF-8, escapes and surrogate pairs
// as the JSON library reads them. The library's parser, compiled at -O0 into the test programs,
// reads a megabyte in half a second under the address sanitizer and in two under the thread
// sanitizer, and a reply that shows a megabyte text holds ten copies of it and more; this scan
// reads the same bytes a hundred times faster.
class JsonScan {
public:
    explicit JsonScan(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool whole() {
        if (!value(0)) return false;
        space();
        return at_ == end_;
    }

private:
    static constexpr int kDeepest = 1000;  // replies nest a few levels

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool next_is(char c) {
        space();
        return at_ != end_ && *at_ == c;
    }
    bool take(char c) { return next_is(c) && (++at_, true); }
    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool digits() {
        const char* from = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        return at_ != from;
    }

    bool value(int depth) {
        space();
        if (at_ == end_ || depth > kDeepest) return false;
        switch (*at_) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }
    bool object(int depth) {
        ++at_;
        if (take('}')) return true;
        for (;;) {
            if (!next_is('"') || !string() || !take(':') || !value(depth + 1)) return false;
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }
    bool array(int depth) {
        ++at_;
        if (take(']')) return true;
        for (;;) {
            if (!value(depth + 1)) return false;
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }
    bool string() {
        ++at_;
        while (at_ != end_) {
            auto c = static_cast<unsigned char>(*at_);
            if (c == '"') return ++at_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape()) return false;
            } else if (c < 0x80) {
                ++at_;
            } else {
                std::size_t size = text::decode(std::string_view(at_, end_ - at_), 0).size;
                if (size == 1) return false;  // a byte of no character
                at_ += size;
            }
        }
        return false;
    }
    bool escape() {
        ++at_;
        if (at_ == end_) return false;
        char c = *at_++;
        if (c != 'u') return std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos;
        unsigned unit = 0;
        if (!hex(unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        unsigned low = 0;  // a high surrogate goes only with a low one
        return word("\\u") && hex(low) && low >= 0xDC00 && low <= 0xDFFF;
    }
    bool hex(unsigned& unit) {
        if (end_ - at_ < 4) return false;
        for (const char* last = at_ + 4; at_ != last; ++at_) {
            char c = *at_;
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool number() {
        if (at_ != end_ && *at_ == '-') ++at_;
        if (at_ != end_ && *at_ == '0') ++at_;
        else if (!digits()) return false;
        if (at_ != end_ && *at_ == '.' && (++at_, !digits())) return false;
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            return digits();
        }
        return true;
    }

    const char* at_;
    const char* end_;
};

// One read as the interface sends it.
struct Call {
    std::string_view command;
    std::string_view args;
};

// The read commands of the table, the views of a period over all time.
constexpr Call kReads[] = {
    {"about", "{}"},
    {"overview", R"({"start":"2015-01-01","end":"2025-12-31"})"},
    {"analytics", R"({"start":"2015-01-01","end":"2025-12-31"})"},
    {"operations", R"({"query":{"start":"2015-01-01","end":"2025-12-31","text":"перевод","limit":50}})"},
    {"operations", R"({"query":{"start":"2024-01-01","end":"2024-12-31","account":"sber/card","code":"other","limit":50}})"},
    {"completeness", "{}"},
    {"history", R"({"account":"sber/card","from":"2024-01-01","to":"2025-01-01"})"},
    {"directory", "{}"},
    {"mark_preview", R"({"label":"Пятёрочка","pattern":"PYATEROCHKA"})"},
    {"mark_suggest", R"({"id":1})"},
    {"untracked_preview", R"({"label":"Магнит","pattern":"MAGNIT"})"},
    {"untracked_suggest", R"({"ids":[1,2,3]})"},
    {"category_rule_preview", R"({"category":1,"pattern":"OZON"})"},
    {"snapshots", R"({"account":"sber/card"})"},
    {"pay_periods", "{}"},
    {"distribution", "{}"},
    {"tax_year", R"({"year":2024})"},
    {"invest", "{}"},
    {"invest_bond", R"({"uid":"bond-a"})"},
    {"banks", "{}"},
};
constexpr std::size_t kReadCount = std::size(kReads);

// What one read answered.
struct Outcome {
    bool ok = false;
    bool json = false;       // the reply parses as JSON
    std::size_t size = 0;    // of the reply or of the error text
    std::string error;       // at most kShownError bytes of it
    long milliseconds = 0;   // of processor time, on all its threads
    std::size_t grown = 0;   // bytes the resident memory rose above its size before the read
};
constexpr std::size_t kShownError = 4096;

// A line of this process's status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stoull(line.substr(key.size() + 1)) << 10;
    return 0;
}

std::chrono::microseconds processor_time() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    auto us = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return us(used.ru_utime) + us(used.ru_stime);
}

// Starts the peak resident size ("VmHWM") again from the current size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The child's side: one record before each read ("S i") and one after it ("D i ok json size ms
// grown length" and the error text), written to `out`.
[[noreturn]] void read_all(std::size_t first, int out, const invest::token::keychain::Program& keychain) {
    state::AppState state{state::Options{.startup = {}, .today = *date::parse_ymd(kToday), .emit = {},
                                         .keychain = keychain}};
    auto send = [out](std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(out, bytes.data(), bytes.size());
            if (n <= 0) ::_exit(3);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    for (std::size_t i = first; i < kReadCount; ++i) {
        send(fmt::format("S {}\n", i));
        reset_peak();
        std::size_t resident = status_bytes("VmRSS");
        auto start = processor_time();
        auto answer = commands::dispatch::call(state, kReads[i].command, kReads[i].args);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(processor_time() - start).count();
        std::size_t peak = status_bytes("VmHWM");
        std::size_t grown = peak > resident ? peak - resident : 0;
        bool json = answer && JsonScan(*answer).whole();
        std::string_view error = answer ? std::string_view() : std::string_view(answer.error());
        std::size_t size = answer ? answer->size() : error.size();
        error = error.substr(0, kShownError);
        send(fmt::format("D {} {} {} {} {} {} {}\n", i, answer ? 1 : 0, json ? 1 : 0, size, ms, grown, error.size()));
        send(error);
    }
    ::_exit(0);
}

// The processor time the process `pid` has used so far, all its threads together.
std::chrono::milliseconds processor_time(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The name in parentheses may hold blanks: the fields are counted after its ')'; utime and
    // stime are the 14th and 15th, the state after the name the 3rd.
    std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return {};
    std::istringstream fields(text.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::size_t resident_bytes(pid_t pid) {
    std::ifstream statm(fmt::format("/proc/{}/statm", pid));
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The parent's side: the outcome of every read, and the faults (a signal, an exit status, too
// long, too much memory) named with the read they happened in.
struct Reads {
    std::vector<std::optional<Outcome>> outcomes = std::vector<std::optional<Outcome>>(kReadCount);
    std::vector<std::string> faults;
};

class Child {
public:
    Child(std::size_t first, const invest::token::keychain::Program& keychain) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            read_all(first, fds[1], keychain);
        }
        ::close(fds[1]);
        in_ = fds[0];
    }
    ~Child() { ::close(in_); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads the child's records until it ends or is stopped; the read to go on from: the one
    // after the read it failed in, or the end.
    std::size_t follow(Reads& run, std::size_t first) {
        std::size_t at = first;  // the read running or about to start
        bool running = false;
        Clock::time_point since;
        std::chrono::milliseconds spent{};  // the child's processor time when the read started
        std::optional<std::string> stopped;
        for (;;) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kPoll.count())) > 0) {
                char chunk[65536];
                ssize_t n = ::read(in_, chunk, sizeof chunk);
                if (n <= 0) break;
                buffer_.append(chunk, static_cast<std::size_t>(n));
                while (auto record = next(run)) {
                    running = record->started;
                    at = record->started ? record->index : record->index + 1;
                    since = Clock::now();
                    spent = processor_time(pid_);
                }
            }
            if (running && processor_time(pid_) - spent > kHangLimit)
                stopped = fmt::format("still running after {} s of processor time", kHangLimit.count());
            else if (running && Clock::now() - since > kStuckLimit)
                stopped = fmt::format("still waiting after {} s", kStuckLimit.count());
            else if (resident_bytes(pid_) > kMemoryLimit)
                stopped = fmt::format("over {} MB of memory", kMemoryLimit >> 20);
            if (stopped) {
                ::kill(pid_, SIGKILL);
                break;
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::string where = at < kReadCount ? fmt::format("{} {}", kReads[at].command, kReads[at].args) : "after the reads";
        if (stopped)
            run.faults.push_back(fmt::format("{}: {}", where, *stopped));
        else if (WIFSIGNALED(status))
            run.faults.push_back(fmt::format("{}: signal {} ({})", where, WTERMSIG(status), ::strsignal(WTERMSIG(status))));
        else if (WEXITSTATUS(status) != 0)
            run.faults.push_back(fmt::format("{}: exit status {} (a sanitizer's report above says why)", where,
                                             WEXITSTATUS(status)));
        else
            return at;
        return std::min(at + 1, kReadCount);
    }

private:
    struct Record {
        bool started;
        std::size_t index;
    };

    // The next whole record of the buffer, taken out of it.
    std::optional<Record> next(Reads& run) {
        std::size_t line_end = buffer_.find('\n');
        if (line_end == std::string::npos) return std::nullopt;
        std::istringstream line(buffer_.substr(0, line_end));
        char kind = 0;
        std::size_t index = 0;
        line >> kind >> index;
        if (kind == 'S') {
            buffer_.erase(0, line_end + 1);
            return Record{true, index};
        }
        int ok = 0, json = 0;
        std::size_t size = 0, grown = 0, length = 0;
        long ms = 0;
        line >> ok >> json >> size >> ms >> grown >> length;
        if (buffer_.size() < line_end + 1 + length) return std::nullopt;
        run.outcomes[index] = Outcome{ok == 1, json == 1, size, buffer_.substr(line_end + 1, length), ms, grown};
        buffer_.erase(0, line_end + 1 + length);
        return Record{false, index};
    }

    pid_t pid_ = -1;
    int in_ = -1;
    std::string buffer_;
};

// Every read, each in the child that runs it; after a fault the next read starts a new child.
Reads read_everything(const invest::token::keychain::Program& keychain) {
    Reads run;
    for (std::size_t first = 0; first < kReadCount;) {
        Child child(first, keychain);
        first = child.follow(run, first);
    }
    return run;
}

// A command whose error must say something: the report's error, the overflow text.
struct Expect {
    std::string_view command;
    std::string_view error;
};

enum class Cut { none, half, to_first_pages };

struct Case {
    std::string name;
    std::string sql;  // the one bad value, written over a valid one
    Cut cut = Cut::none;
    std::vector<Expect> expect = {};
    bool shown = false;  // the text is shown inside operation texts (kShownSlack)
    // What every refusal of the stored number must name: its table's word and its row.
    std::string where = {};
    std::size_t operations = book_operations();  // of the ledger the value is written into
};
constexpr std::uintmax_t kFirstPages = 16384;

// SQL values of the families.
constexpr std::string_view kGarbage = "'garbage'";
constexpr std::string_view kMonth13 = "'2024-13-45'";
constexpr std::string_view kFebruary30 = "'2024-02-30'";
constexpr std::string_view kEmpty = "''";
constexpr std::string_view kNull = "NULL";
constexpr std::string_view kLetters = "'abc'";
constexpr std::string_view kFraction = "'12.50'";  // stored as a real in an INTEGER column
constexpr std::string_view kDigits40 = "'1234567890123456789012345678901234567890'";
constexpr std::string_view kDigits38 = "'99999999999999999999999999999999999999'";
constexpr std::string_view kMinus2To127 = "'-170141183460469231731687303715884105728'";
constexpr std::string_view kInt64Max = "9223372036854775807";
constexpr std::string_view kBadUtf8 = "CAST(X'D0C3FF28E282' AS TEXT)";
constexpr std::string_view kUnknown = "'XYZ'";
constexpr std::string_view kMissing = "'nowhere/none'";
constexpr std::string_view kMissingId = "999999";
// A valid text followed by a megabyte of digits.
std::string megabyte(std::string_view head) { return fmt::format("{} || hex(zeroblob(524288))", head); }

// Numbers past their column's places or past what a book may reach: 10, 28 and 38 places, 18, 28
// and 38 digits before the point.
struct NumberForm {
    std::string_view name;
    std::string_view digits;
};
constexpr NumberForm kNumberForms[] = {
    {"Places10", "1.0000000001"},
    {"Places28", "2000000000.0000000000000000000000000001"},
    {"Places38", "0.12345678901234567890123456789012345678"},
    {"Digits18", "999999999999999999"},
    {"Digits28", "9999999999999999999999999999"},
    {"Digits38", "99999999999999999999999999999999999999"},
};
// The edges of the sources' domains: the broker wire form's largest value, one beyond it whose
// negative is the wire's smallest, and zero, which no Bank of Russia rate is.
constexpr NumberForm kEdgeForms[] = {
    {"WireEdge", "9223372046078147843.854775807"},
    {"PastWireEdge", "9223372046078147844.854775808"},
    {"Zero", "0"},
};

// Rows the bad value goes into: each is read by the month views as well as by all-time ones.
constexpr std::string_view kLastCardOp = "id = (SELECT MAX(id) FROM operation WHERE account = 'sber/card')";
constexpr std::string_view kLastCardStatement = "id = (SELECT MAX(id) FROM statement WHERE account = 'sber/card')";
// The rate of the day of the latest dollar purchase: every view that counts spending in roubles
// multiplies by it.
constexpr std::string_view kLastUsdRate =
    "currency = 'USD' AND day = (SELECT MAX(date) FROM operation WHERE account = 'sber/usd' AND kind = 'card_purchase')";
constexpr std::string_view kOther = "code = 'other'";
constexpr std::string_view kBusiest = "name = 'Супермаркеты'";  // the category of most operations
constexpr std::string_view kCard = "folder = 'sber/card'";
constexpr std::string_view kSalaryParty = "id = 1";
constexpr std::string_view kSeededRule = "pattern = 'DODO PIZZA'";
constexpr std::string_view kFirstAlias = "id = (SELECT MIN(id) FROM alias)";
constexpr std::string_view kBond = "instrument = 'bond-a'";
constexpr std::string_view kFirstMaturity = "instrument = 'bond-a' AND number = 1";
constexpr std::string_view kBondPosition = "instrument = 'bond-a'";
constexpr std::string_view kBuy = "id = 'op-2'";
constexpr std::string_view kCouponOfTheYear = "id = 'op-5'";  // paid in the year tax_year asks
// How the refusals of the seeded broker rows name them.
constexpr std::string_view kValueWhere = R"(стоимость портфеля "broker-1" "2024-12-30": не число)";
constexpr std::string_view kCandleWhere = R"(цена бумаги "bond-a" "2024-12-27": не число)";
constexpr std::string_view kBondWhere = R"(облигация "bond-a": не число)";

Case set(std::string name, std::string_view table, std::string_view column, std::string_view value,
         std::string_view row, std::vector<Expect> expect = {}) {
    return Case{std::move(name), fmt::format("UPDATE {} SET {} = {} WHERE {}", table, column, value, row), Cut::none,
                std::move(expect)};
}

// A stored number's place: the case's name, its table, column and row, and how its refusal
// names them (empty where the check is not asked).
struct Column {
    std::string_view name;
    std::string_view table;
    std::string_view column;
    std::string_view row;
    std::string_view where = {};
};

// Every number form in each of the columns, the sign alternating along both: each column meets
// both signs, and each form meets both among the columns (a case costs a second or two here).
std::vector<Case> numbers(std::initializer_list<Column> columns, std::span<const NumberForm> forms = kNumberForms) {
    std::vector<Case> out;
    std::size_t column = 0;
    for (const Column& c : columns) {
        for (std::size_t form = 0; form < forms.size(); ++form) {
            bool negative = (column + form) % 2 == 1;
            out.push_back(set(fmt::format("{}{}{}", c.name, forms[form].name, negative ? "Negative" : ""), c.table,
                              c.column, fmt::format("'{}{}'", negative ? "-" : "", forms[form].digits), c.row));
            out.back().where = c.where;
        }
        ++column;
    }
    return out;
}

Case shown(Case c) {
    c.shown = true;
    return c;
}

std::vector<Case> broker(std::vector<Case> cases) {
    for (Case& c : cases) c.operations = kBrokerOperations;
    return cases;
}

// The cases by family; each family is one test, so that ctest spreads them over the cores. The
// families the threaded run takes (scripts/tsan.sh) hold only values the book's load meets beside
// its threads: the operation rows, the accounts' names and contracts, the categories and their
// rules, the aliases and parties, a rate that ends the load. The "Other…" families hold the values
// of the same kinds that only the views read, on one thread.
struct Family {
    std::string name;
    std::vector<Case> cases;
    // Each read's memory is bounded by the same read's on the valid book, a text's few copies
    // allowed, rather than by kReadMemory.
    bool against_valid_book = false;
};

std::vector<Family> families() {
    std::vector<Expect> report{{"analytics", "не дата"}};
    std::vector<Expect> analytics_fails{{"analytics", ""}};
    std::vector<Expect> overflow_rate{{"overview", "число слишком велико"}, {"analytics", "число слишком велико"}};
    std::vector<Expect> overflow_invest{{"invest", "число слишком велико"}, {"invest_bond", "число слишком велико"}};
    std::vector<Case> payments = numbers({
        {"PaymentOfTheYear", "invest_operation", "payment", kCouponOfTheYear},
        {"PurchasePayment", "invest_operation", "payment", kBuy},
        {"CouponPay", "invest_coupon", "pay", "instrument = 'bond-a' AND number = 3"},
        {"BondEventPay", "invest_event", "pay", kFirstMaturity},
        {"BrokerValueTotal", "invest_value", "total", "account = 'broker-1'", kValueWhere},
        {"HistorySecurities", "invest_history", "securities", "day = '2024-12-30'"},
    });
    // A whole number written with 28 zero places: the year's tax multiplies it.
    payments.push_back(set("PaymentOfTheYearWholeIn28Places", "invest_operation", "payment",
                           "'2000000000.0000000000000000000000000000'", kCouponOfTheYear));
    return {
        {"LedgerDates",
         {
             set("OperationDateGarbage", "operation", "date", kGarbage, kLastCardOp),
             set("OperationBookDateMonth13", "operation", "book_date", kMonth13, kLastCardOp),
             set("OperationDateMegabyte", "operation", "date", megabyte("'2024-12-01'"), kLastCardOp),
             set("RateDayMonth13", "cbr_rate", "day", kMonth13, kLastUsdRate),
         }},
        {"OtherDates",
         {
             set("StatementCoveredToGarbage", "statement", "covered_to", kGarbage, kLastCardStatement, report),
             set("StatementCoveredToFebruary30", "statement", "covered_to", kFebruary30, kLastCardStatement, report),
             set("StatementPeriodFromEmpty", "statement", "period_from", kEmpty, kLastCardStatement, report),
             set("SnapshotDayGarbage", "snapshot", "day", kGarbage, "account = 'sber/card'"),
             set("BudgetSinceEmpty", "budget_account", "since", kEmpty, "account = 'sber/card'"),
             set("CouponDayFebruary30", "invest_coupon", "day", kFebruary30, "instrument = 'bond-a' AND number = 3"),
             set("BondEventDayGarbage", "invest_event", "day", kGarbage, kFirstMaturity),
             set("BrokerValueDayMonth13", "invest_value", "day", kMonth13, "account = 'broker-1'"),
             set("BrokerTimeGarbage", "invest_operation", "time", kGarbage, kBuy),
             set("BondMaturityNull", "invest_bond", "maturity", kNull, "uid = 'bond-a'"),
         }},
        {"Amounts",
         {
             set("OperationAmountLetters", "operation", "amount", kLetters, kLastCardOp),
             set("OperationAmount40Digits", "operation", "amount", kDigits40, kLastCardOp),
             set("OperationAmountLargestInteger", "operation", "amount", kInt64Max, kLastCardOp),
             set("RateLetters", "cbr_rate", "rate", kLetters, kLastUsdRate),
         }},
        {"OtherAmounts",
         {
             set("StatementOpeningFraction", "statement", "opening", kFraction, kLastCardStatement, analytics_fails),
             set("SnapshotAmountLetters", "snapshot", "amount", kLetters, "account = 'sber/card'"),
             set("KeyRateLetters", "cbr_macro", "key_rate", kLetters, "month = '2024-12'"),
             set("BudgetItemAmountFraction", "budget_item", "amount", kFraction, "name = 'Кружок'"),
             set("BrokerPayment40Digits", "invest_operation", "payment", kDigits40, kBuy),
             set("PositionPriceLetters", "invest_position", "price", kLetters, kBondPosition),
             set("CouponPay40Digits", "invest_coupon", "pay", kDigits40, "instrument = 'bond-a' AND number = 3"),
         }},
        {"Overflows",
         {
             set("Rate38Digits", "cbr_rate", "rate", kDigits38, kLastUsdRate, overflow_rate),
             set("BondPaymentMinus2To127", "invest_event", "pay", kMinus2To127, kFirstMaturity, overflow_invest),
             set("PositionQuantity38Digits", "invest_position", "quantity", kDigits38, kBondPosition),
         }},
        {"BookNumbers", numbers({
                            {"OperationAmount", "operation", "amount", kLastCardOp},
                            {"OperationOpAmount", "operation", "op_amount", kLastCardOp},
                            {"SnapshotAmount", "snapshot", "amount", "account = 'sber/card'"},
                            {"StatementOpening", "statement", "opening", kLastCardStatement},
                            {"BudgetItemAmount", "budget_item", "amount", "name = 'Кружок'"},
                        })},
        {"RateNumbers", numbers({
                            {"Rate", "cbr_rate", "rate", kLastUsdRate},
                            {"KeyRate", "cbr_macro", "key_rate", "month = '2024-12'"},
                            {"Inflation", "cbr_macro", "inflation", "month = '2024-12'"},
                        })},
        {"BrokerPayments", broker(payments)},
        {"BrokerPrices", broker(numbers({
                             {"PurchasePrice", "invest_operation", "price", kBuy},
                             {"PurchaseCommission", "invest_operation", "commission", kBuy},
                             {"PositionPrice", "invest_position", "price", kBondPosition},
                             {"PositionAverage", "invest_position", "average", kBondPosition},
                             {"PositionNkd", "invest_position", "nkd", kBondPosition},
                             {"CandleClose", "invest_candle", "close", kBond, kCandleWhere},
                             {"InstrumentNominal", "invest_instrument", "nominal", "uid = 'bond-a'"},
                             {"BondNominal", "invest_bond", "nominal", "uid = 'bond-a'", kBondWhere},
                         }))},
        {"BrokerQuantities", broker(numbers({
                                 {"PositionQuantity", "invest_position", "quantity", kBondPosition},
                                 {"PurchaseQuantity", "invest_operation", "quantity", kBuy},
                             }))},
        {"BrokerEdges", broker(numbers(
                            {
                                {"PaymentOfTheYear", "invest_operation", "payment", kCouponOfTheYear},
                                {"PurchasePayment", "invest_operation", "payment", kBuy},
                                {"PurchasePrice", "invest_operation", "price", kBuy},
                                {"PurchaseCommission", "invest_operation", "commission", kBuy},
                                {"PositionQuantity", "invest_position", "quantity", kBondPosition},
                                {"PositionPrice", "invest_position", "price", kBondPosition},
                                {"CouponPay", "invest_coupon", "pay", "instrument = 'bond-a' AND number = 3"},
                                {"CandleClose", "invest_candle", "close", kBond, kCandleWhere},
                                {"BrokerValueTotal", "invest_value", "total", "account = 'broker-1'", kValueWhere},
                                {"BondNominal", "invest_bond", "nominal", "uid = 'bond-a'", kBondWhere},
                                {"HistorySecurities", "invest_history", "securities", "day = '2024-12-30'"},
                            },
                            kEdgeForms))},
        {"RateEdges", numbers(
                          {
                              {"Rate", "cbr_rate", "rate", kLastUsdRate},
                              {"KeyRate", "cbr_macro", "key_rate", "month = '2024-12'"},
                              {"Inflation", "cbr_macro", "inflation", "month = '2024-12'"},
                          },
                          kEdgeForms)},
        {"UnknownKinds",
         {
             set("OperationCurrencyUnknown", "operation", "currency", kUnknown, kLastCardOp),
             set("OperationKindUnknown", "operation", "kind", kUnknown, kLastCardOp),
             set("CategoryKindUnknown", "category", "kind", kUnknown, kOther),
         }},
        {"OtherKinds",
         {
             set("StatementCurrencyUnknown", "statement", "currency", kUnknown, kLastCardStatement),
             set("AccountKindUnknown", "account", "kind", kUnknown, kCard),
             set("BudgetRoleUnknown", "budget_account", "role", kUnknown, "account = 'sber/card'"),
             set("BudgetModeNull", "budget_account", "mode", kNull, "account = 't-bank/card'"),
             set("BrokerKindUnknown", "invest_operation", "kind", kUnknown, kBuy),
             set("BrokerPaymentUnreadLetters", "invest_operation", "payment_unread", kLetters, kBuy),
             set("BrokerPaymentUnreadFraction", "invest_operation", "payment_unread", kFraction, kCouponOfTheYear),
             set("PositionCurrencyUnknown", "invest_position", "currency", kUnknown, kBondPosition),
         }},
        {"DanglingIds",
         {
             set("OperationStatementDangling", "operation", "statement_id", kMissingId, kLastCardOp),
             set("OperationAccountDangling", "operation", "account", kMissing, kLastCardOp),
             set("ContractAccountDangling", "contract", "account", kMissing, "account = 'sber/card'"),
             set("PartyCategoryDangling", "party", "category", kMissingId, kSalaryParty),
             set("AliasPartyDangling", "alias", "party", kMissingId, kFirstAlias),
             set("OperationCategoryDangling", "op_category", "category", kMissingId, "1 = 1"),
             set("RuleCategoryDangling", "category_rule", "category", kMissingId, kSeededRule),
         }},
        {"OtherDanglingIds",
         {
             set("ProposalCategoryDangling", "proposal", "category", kMissingId, "1 = 1"),
             set("PositionInstrumentDangling", "invest_position", "instrument", "'no-such-uid'", kBondPosition),
             set("BrokerAccountDangling", "invest_operation", "account", "'no-such-account'", kBuy),
         }},
        {"InvalidUtf8",
         {
             set("DescriptionBadUtf8", "operation", "description", kBadUtf8, kLastCardOp),
             set("AccountNameBadUtf8", "account", "name", kBadUtf8, kCard),
             set("CategoryNameBadUtf8", "category", "name", kBadUtf8, kOther),
             set("AliasPatternBadUtf8", "alias", "pattern", kBadUtf8, kFirstAlias),
             set("RulePatternBadUtf8", "category_rule", "pattern", kBadUtf8, kSeededRule),
             set("PartyLabelBadUtf8", "party", "label", kBadUtf8, kSalaryParty),
             set("RateCurrencyBadUtf8", "cbr_rate", "currency", kBadUtf8, kLastUsdRate),
             set("NoHistoryBadUtf8", "invest_account", "no_history", kBadUtf8, "id = 'broker-1'"),
         }},
        {"CategoryMegabytes",
         {
             set("CategoryNameMegabyte", "category", "name", megabyte("'Супермаркеты'"), kBusiest),
             set("CategoryCodeMegabyte", "category", "code", megabyte("'market'"), kBusiest),
         },
         true},
        {"TextMegabytes",
         {
             shown(set("AccountNameMegabyte", "account", "name", megabyte("'Сбер карта'"), kCard)),
             set("DescriptionMegabyte", "operation", "description", megabyte("'Оплата в KFC'"), kLastCardOp),
             shown(set("PartyLabelMegabyte", "party", "label", megabyte("'Партнёр'"), kSalaryParty)),
             set("AliasPatternMegabyte", "alias", "pattern", megabyte("'ромашка'"), kFirstAlias),
         },
         true},
        {"OtherMegabytes",
         {
             set("PayDaysMegabyteWithControls", "party", "pay_days", megabyte("'5,' || char(10, 13, 27)"), kSalaryParty),
             set("InstrumentNameMegabyte", "invest_instrument", "name", megabyte("'Облигация'"), "uid = 'bond-a'"),
             set("NoHistoryMegabyte", "invest_account", "no_history", megabyte("'число слишком велико'"),
                 "id = 'broker-1'"),
         },
         true},
        {"TruncatedFile",
         {
             Case{"FileCutInHalf", "", Cut::half},
             Case{"FileCutToItsFirstPages", "", Cut::to_first_pages},
         }},
    };
}

// Writes the case's bad value into the data folder's copy of the book.
void spoil(const Case& c, const fs::path& database) {
    if (c.sql.empty() && c.cut == Cut::none) return;
    if (c.cut != Cut::none) {
        fs::resize_file(database, c.cut == Cut::half ? fs::file_size(database) / 2 : kFirstPages);
        return;
    }
    auto db = store::sqlite::Connection::open(database, store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    auto checks = db->exec("PRAGMA ignore_check_constraints = ON");
    ASSERT_TRUE(checks) << checks.error();
    auto done = db->exec(c.sql);
    ASSERT_TRUE(done) << c.sql << ": " << done.error();
    ASSERT_EQ(db->changes(), 1) << c.sql;
}

bool has_control(std::string_view text) {
    return std::ranges::any_of(text, [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
}

// A data folder holding a copy of the book with the case's bad value.
class SpoiledData {
public:
    explicit SpoiledData(const Case& c) {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
        fs::create_directories(paths::database().parent_path());
        fs::copy_file(SharedBook::file(c.operations), paths::database());
        spoil(c, paths::database());
    }

private:
    testing::TempDir dir_;
};

// Every read on the case's data, each answer checked; the faults are named by the read. With the
// reads of the valid book given, each read's memory is bounded by its own there.
void check(const Case& c, const invest::token::keychain::Program& keychain, const Reads* valid = nullptr) {
    SpoiledData data(c);
    if (::testing::Test::HasFatalFailure()) return;
    std::string before = slurp(paths::database());

    Reads run = read_everything(keychain);

    for (const std::string& fault : run.faults) ADD_FAILURE() << fault;
    for (std::size_t i = 0; i < kReadCount; ++i) {
        const auto& got = run.outcomes[i];
        if (!got) continue;  // a fault above names it
        SCOPED_TRACE(fmt::format("{} {}", kReads[i].command, kReads[i].args));
        if (!c.shown) {
            EXPECT_LE(got->milliseconds, kReadTime.count()) << "ms of processor time";
        }
        const auto& usual = valid ? valid->outcomes[i] : std::nullopt;
        std::size_t allowed = usual ? usual->grown + kTextSlack + (c.shown ? kShownSlack : 0) : kReadMemory;
        EXPECT_LE(got->grown >> 20, allowed >> 20) << "MB more memory";
        if (got->ok) {
            EXPECT_TRUE(got->json) << "the reply is not JSON";
            continue;
        }
        EXPECT_FALSE(got->error.empty());
        EXPECT_LE(got->size, kErrorLimit) << got->error.substr(0, 200);
        EXPECT_FALSE(has_control(got->error)) << got->error.substr(0, 200);
        EXPECT_NE(got->error, state::kBookUnavailable) << "an exception ended the view";
        EXPECT_FALSE(got->error.starts_with("внутренняя ошибка")) << got->error.substr(0, 200);
    }
    // A refused stored number is named by its table and row, whichever read meets it.
    for (std::size_t i = 0; i < kReadCount && !c.where.empty(); ++i) {
        const auto& got = run.outcomes[i];
        if (!got || got->ok || got->error.find("не число") == std::string::npos) continue;
        SCOPED_TRACE(fmt::format("{} {}", kReads[i].command, kReads[i].args));
        EXPECT_NE(got->error.find(c.where), std::string::npos) << got->error.substr(0, 200);
    }
    for (const Expect& want : c.expect)
        for (std::size_t i = 0; i < kReadCount; ++i) {
            const auto& got = run.outcomes[i];
            if (kReads[i].command != want.command || !got) continue;
            SCOPED_TRACE(fmt::format("{} {}", kReads[i].command, kReads[i].args));
            EXPECT_FALSE(got->ok);
            EXPECT_NE(got->error.find(want.error), std::string::npos) << got->error.substr(0, 200);
        }
    EXPECT_TRUE(slurp(paths::database()) == before) << "a read changed the database";
}

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class BadValues : public ::testing::TestWithParam<Family> {
protected:
    testing::FakeSecretTool keychain_;
};

TEST_P(BadValues, EveryReadAnswersInTimeAndChangesNothing) {
    std::optional<Reads> valid;
    if (GetParam().against_valid_book) {
        SpoiledData data(Case{"Valid", ""});
        valid = read_everything(keychain_.program());
        ASSERT_TRUE(valid->faults.empty()) << valid->faults.front();
    }
    for (const Case& c : GetParam().cases) {
        SCOPED_TRACE(c.name);
        check(c, keychain_.program(), valid ? &*valid : nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BadValues, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<Family>& info) { return info.param.name; });

const Case* named(std::string_view name) {
    static const std::vector<Family> all = families();
    for (const Family& family : all)
        for (const Case& c : family.cases)
            if (c.name == name) return &c;
    return nullptr;
}

// The scan of the replies answers as the JSON library on the forms a reply could take.
TEST(BadValueReplies, TheScanAgreesWithTheJsonLibrary) {
    for (std::string_view text : {
             // whole values
             R"({"a":[1,-2.5,3e+7,0,-0.0e-1,true,false,null],"b":{},"c":[]})", " \n[ 1 , {\"k\" : \"v\"} ]\t",
             R"("\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00")", "\"Сбер карта €😀\"", "0", "-0", "1E5",
             // refused
             "", " ", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{1:2}", "[1]]", "[1] x", "01", "-", "1.", ".5",
             "1e", "+1", "tru", "nul", "[", "\"open", "\"\\x\"", "\"\\u12G4\"", "\"\\uDE00\"", "\"\\uD83D\"",
             "\"\\uD83Dx\"", "\"\\uD83D\\u0041\"", "\"a\nb\"", "\"\x01\"",
             // bytes of no character, an overlong form, a surrogate written in UTF-8, a cut sequence
             "\"\xD0\xC3\xFF\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xE2\x82\"",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JsonScan(text).whole(), nlohmann::json::accept(text));
    }
}

// The reads that used to end the process, end to end: `vrk call` exits with status 1 and the
// command's error on standard error, or answers when the value is in its column's domain.
TEST(BadValueVrk, FormerlyFatalReadsExitWithTheirError) {
    struct Probe {
        std::string_view name;
        std::string_view command;
        std::string_view args;
        std::string_view error;
        int code = 1;
    };
    testing::FakeSecretTool keychain;
    for (const Probe& p : {
             Probe{"StatementCoveredToGarbage", "analytics", R"({"start":"2015-01-01","end":"2025-12-31"})", "не дата"},
             Probe{"Rate38Digits", "analytics", R"({"start":"2015-01-01","end":"2025-12-31"})", "число слишком велико"},
             Probe{"BondPaymentMinus2To127", "invest", "{}", "число слишком велико"},
             Probe{"BondPaymentMinus2To127", "invest_bond", R"({"uid":"bond-a"})", "число слишком велико"},
             Probe{"FileCutInHalf", "overview", R"({"start":"2024-12-01","end":"2024-12-31"})", ""},
             Probe{"PaymentOfTheYearPlaces28Negative", "tax_year", R"({"year":2024})", "больше 9 знаков после точки"},
             Probe{"PaymentOfTheYearWholeIn28Places", "tax_year", R"({"year":2024})", "", 0},
             // The broker's largest value is read; one past it is refused.
             Probe{"PaymentOfTheYearWireEdge", "tax_year", R"({"year":2024})", "", 0},
             Probe{"PurchasePaymentPastWireEdge", "invest", "{}", "число слишком велико"},
         }) {
        SCOPED_TRACE(fmt::format("{}: {}", p.name, p.command));
        const Case* c = named(p.name);
        ASSERT_NE(c, nullptr);
        SpoiledData data(*c);
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                         {"call", "--today", std::string(kToday), "--keychain", keychain.program().path,
                                          std::string(p.command), std::string(p.args)}});
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->exit.signal, std::nullopt);
        EXPECT_EQ(out->exit.code, p.code) << out->err.substr(0, 200);
        if (p.code == 0) {
            EXPECT_TRUE(nlohmann::json::accept(out->out)) << out->out.substr(0, 200);
            continue;
        }
        EXPECT_NE(out->err.find(p.error), std::string::npos) << out->err.substr(0, 200);
        EXPECT_TRUE(out->err.ends_with("\n")) << out->err.substr(0, 200);
    }
}

// The file cut short while a reading connection is inside it: the read goes on to an error, not
// to a signal. Run in a child, since the signal would end this program.
TEST(BadValueFile, CutShortUnderAReadAnswersAnError) {
    testing::TempDir dir;
    fs::path file = dir.path() / "vornelok.db";
    fs::copy_file(SharedBook::file(book_operations()), file);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto db = store::schema::open_readonly(file);
        if (!db) ::_exit(2);
        auto rows = db->prepare("SELECT description FROM operation ORDER BY id");
        if (!rows) ::_exit(2);
        for (int i = 0; i < 100; ++i)
            if (!rows->step().value_or(false)) ::_exit(2);
        std::error_code ignored;
        fs::resize_file(file, kFirstPages, ignored);
        for (;;) {
            auto more = rows->step();
            if (!more) ::_exit(more.error().empty() ? 3 : 0);
            if (!*more) ::_exit(4);  // every row read from a file of four pages
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << " (" << ::strsignal(WTERMSIG(status)) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitizer's report above says why";
}

}  // namespace
}  // namespace vornelok::bad_values_test
