#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cctype>
#include <tuple>
#include <utility>

#include <pcre2.h>

#include "core/text.hpp"

namespace vornelok {
namespace {

// Generous for every pattern of the program; a catastrophic backtracking pattern reaches them
// within milliseconds and then simply does not match. A user pattern is bounded far below by its
// measured work; these stay as the engine's own guard.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
// PCRE2's default JIT stack (32 KiB on the machine stack) is too small for a repeated group over
// an ordinary long line; each thread grows its own up to this size.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

struct JitStack {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    ~JitStack() { pcre2_jit_stack_free(stack); }
};

pcre2_jit_stack* thread_jit_stack(void*) {
    thread_local JitStack own;
    return own.stack;
}

struct MatchData {
    pcre2_match_data* data;
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
};

// Finding whole matches needs only the first offset pair; one such block per thread spares an
// allocation on every match of the hot loops (aliases over every operation of the book).
pcre2_match_data* whole_match_data() {
    struct Owned {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~Owned() { pcre2_match_data_free(data); }
    };
    thread_local Owned own;
    return own.data;
}

// The work of the look running on this thread: every match of a user pattern runs on one thread
// from start to end, so the engine's calls back find their count here.
struct Work {
    static constexpr std::size_t kNoAttempt = ~std::size_t{0};
    std::uint64_t look = 0;     // since the look began
    std::uint64_t most = Regex::kWorkPerLook;  // the look's own bound
    // The look's work past which the current match attempt stops: its own bound or the look's,
    // whichever comes first, so that a call back compares once.
    std::uint64_t stop = 0;
    std::size_t start = kNoAttempt;  // where that attempt began
    std::size_t at = 0;              // the place of the attempt's last call back
    std::size_t run_from = kNoAttempt;  // where the attempt's first script run began
    std::uint64_t verbs = 0;            // the backtracking verbs the attempt passed
    std::uint64_t per_byte = 1;      // what a byte passed after it costs
    // The subject's length: the engine's own in a call back is that of the valid stretch it
    // matches in, where the subject holds invalid UTF-8, though the places stay the subject's.
    std::size_t subject = 0;
};

thread_local Work work;

// What an item of a user pattern may read before it fails, which no call back shows: a repeat
// must take its least count of characters first, and a back reference compares the text its
// group took. Bytes, the rest of the subject at most; kRest for "the rest of the subject".
constexpr std::uint32_t kRest = ~std::uint32_t{0};
constexpr std::uint32_t kCharBytes = 4;

// The end of a "{…}" group of an escape (\x{41}, \p{Lu}, \g{1}) opening at `at`.
std::size_t braced_end(std::string_view item, std::size_t at) {
    if (at >= item.size() || item[at] != '{') return at;
    std::size_t close = item.find('}', at);
    return close == std::string_view::npos ? item.size() : close + 1;
}

// The length of the escape opening `item` ("\" and what it names), and whether it refers back.
std::pair<std::size_t, bool> escape_length(std::string_view item) {
    if (item.size() < 2) return {item.size(), false};
    char c = item[1];
    if (c >= '1' && c <= '9') {
        std::size_t end = 2;
        while (end < item.size() && item[end] >= '0' && item[end] <= '9') ++end;
        return {end, true};
    }
    if (c == 'g' || c == 'k') {
        std::size_t end = 2;
        if (end < item.size() && (item[end] == '{' || item[end] == '<' || item[end] == '\'')) {
            char close = item[end] == '{' ? '}' : item[end] == '<' ? '>' : '\'';
            std::size_t found = item.find(close, end + 1);
            end = found == std::string_view::npos ? item.size() : found + 1;
        } else {
            if (end < item.size() && (item[end] == '-' || item[end] == '+')) ++end;
            while (end < item.size() && item[end] >= '0' && item[end] <= '9') ++end;
        }
        return {end, true};
    }
    if (c == 'x' || c == 'o' || c == 'N' || c == 'p' || c == 'P') {
        if (2 < item.size() && item[2] == '{') return {braced_end(item, 2), false};
        if (c == 'p' || c == 'P') return {std::min<std::size_t>(3, item.size()), false};
        std::size_t end = 2;
        while (c == 'x' && end < 4 && end < item.size() && std::isxdigit(static_cast<unsigned char>(item[end]))) ++end;
        return {end, false};
    }
    if (c == 'c') return {std::min<std::size_t>(3, item.size()), false};
    return {1 + text::decode(item, 1).size, false};
}

// The end of the class opening `item` at "[".
std::size_t class_length(std::string_view item) {
    std::size_t at = 1;
    if (at < item.size() && item[at] == '^') ++at;
    if (at < item.size() && item[at] == ']') ++at;
    while (at < item.size() && item[at] != ']') {
        if (item[at] == '\\')
            at += escape_length(item.substr(at)).first;
        else if (item.substr(at).starts_with("[:")) {
            std::size_t close = item.find(":]", at + 2);
            at = close == std::string_view::npos ? item.size() : close + 2;
        } else
            ++at;
    }
    return std::min(at + 1, item.size());
}

// The least count of the quantifier `rest` (what follows an atom), 1 without one.
std::uint32_t least_count(std::string_view rest) {
    if (rest.empty()) return 1;
    if (rest[0] == '*' || rest[0] == '?') return 0;
    if (rest[0] == '+') return 1;
    if (rest[0] != '{') return 1;
    std::uint32_t n = 0;
    for (std::size_t at = 1; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at)
        n = std::min<std::uint32_t>(n * 10 + std::uint32_t(rest[at] - '0'), 1u << 20);
    return n;
}

// What one item of a user pattern costs besides its call back: on each try (a class tests a
// character against all it holds), per byte it passes before the next call back, and the bytes
// it may read unseen, each at its cost per byte.
struct ItemCost {
    std::uint32_t entry = 0;
    std::uint32_t per_byte = 1;
    std::uint32_t reach = 0;
    std::uint32_t search = 0;  // a (*SKIP:NAME), see `count_work`: its name's bytes and one
    bool behind = false;  // a look-behind, which walks back before its first item
    bool opens_run = false;  // a script run, see `count_work`
    bool closes = false;     // the end of a group
    bool verb = false;       // a backtracking verb: (*MARK:A), (*THEN), (*SKIP)…

    // Whether a call back before it needs more than its entry and its cost per byte, in a pattern
    // with or without a script run and a skip to a named mark: a group's end counts only after a
    // run began, a verb only for a skip to look back through.
    bool rare(bool runs, bool skips) const { return reach != 0 || behind || opens_run || (closes && runs) || (verb && skips); }
};

// The cost of an item as a call back reads it, one per byte of the pattern's text: a book makes
// millions of call backs over hundreds of patterns, so the table stays small and the rarer kinds
// of item are kept apart.
struct Step {
    std::uint8_t entry = 0;
    std::uint8_t per_byte = 1;
    std::uint16_t rare = 0;  // 1 + the index of the item's whole cost in `Costs::rare`; 0 for none
};

// Whether the item opens a group of a kind, by every spelling of its opening.
bool opens(std::string_view item, std::initializer_list<std::string_view> spellings) {
    return std::ranges::any_of(spellings, [item](std::string_view opening) { return item.starts_with(opening); });
}

// The cost of the item a call back stands before (its text in the pattern, with its quantifier).
ItemCost item_cost(std::string_view item) {
    ItemCost out;
    if (item.starts_with("(?P=")) {
        out.reach = kRest;
        return out;
    }
    out.behind = opens(item, {"(?<=", "(?<!", "(*plb:", "(*nlb:", "(*positive_lookbehind:", "(*negative_lookbehind:",
                              "(*naplb:", "(*non_atomic_positive_lookbehind:"});
    out.opens_run = opens(item, {"(*sr:", "(*script_run:", "(*asr:", "(*atomic_script_run:"});
    out.closes = item.starts_with(')');
    // A verb is one item, "(*NAME)" or "(*NAME:ARGUMENT)"; the groups "(*…:" hold items of their own.
    out.verb = item.starts_with("(*") && item.ends_with(')');
    constexpr std::string_view kSkip = "(*SKIP:";
    if (item.starts_with(kSkip)) out.search = std::uint32_t(item.size() - kSkip.size());  // the name and ")"
    if (item.empty() || item[0] == '(' || item[0] == ')') return out;
    std::size_t atom = 0;
    bool refers_back = false;
    if (item[0] == '\\') {
        std::tie(atom, refers_back) = escape_length(item);
        if (item.starts_with("\\X")) out.per_byte = Regex::kGraphemeByteWork;
    } else if (item[0] == '[') {
        atom = class_length(item);
        out.per_byte = 1 + std::uint32_t(atom / Regex::kClassBytesPerUnit);
        out.entry = out.per_byte * kCharBytes;
    } else {
        atom = text::decode(item, 0).size;
    }
    if (refers_back) {
        out.reach = kRest;
        return out;
    }
    std::uint32_t least = least_count(item.substr(std::min(atom, item.size())));
    if (least >= 2) out.reach = least * kCharBytes;
    return out;
}

// The cost of every item of a user pattern, by its place in the pattern's text, and of each call
// back whatever its item.
struct Costs {
    std::vector<Step> at;
    std::vector<ItemCost> rare;
    std::uint64_t per_call = Regex::kItemWork;
    std::uint64_t behind_bytes = 0;  // the longest look-behind, in bytes at most
};

// A class's cost fits its step wherever the measured form is kept (a larger class is refused), and
// so does a place in the longest pattern that runs.
static_assert((1 + Regex::kLargestClass / Regex::kClassBytesPerUnit) * kCharBytes <= UINT8_MAX);
static_assert(Regex::kLongestPattern + 1 < UINT16_MAX);

// A pattern's items as the engine lists them, each with its place, and its largest class.
struct Listing {
    std::string_view pattern;
    std::vector<std::pair<std::size_t, ItemCost>> items;
    std::size_t largest_class = 0;
};

int note_cost(pcre2_callout_enumerate_block* block, void* data) {
    Listing& listing = *static_cast<Listing*>(data);
    std::string_view pattern = listing.pattern;
    std::size_t from = std::min<std::size_t>(block->pattern_position, pattern.size());
    std::size_t length = std::min<std::size_t>(block->next_item_length, pattern.size() - from);
    std::string_view item = pattern.substr(from, length);
    if (item.starts_with('[')) listing.largest_class = std::max(listing.largest_class, class_length(item));
    listing.items.emplace_back(from, item_cost(item));
    return 0;
}

// The steps of a pattern from its listing, whose classes are all within Regex::kLargestClass.
void note_costs(Costs& costs, const Listing& listing) {
    const auto& items = listing.items;
    bool runs = std::ranges::any_of(items, [](const auto& item) { return item.second.opens_run; });
    bool skips = std::ranges::any_of(items, [](const auto& item) { return item.second.search != 0; });
    costs.at.assign(listing.pattern.size() + 1, Step{});
    for (const auto& [from, item] : items) {
        Step& step = costs.at[from];
        step.entry = std::uint8_t(item.entry);
        step.per_byte = std::uint8_t(item.per_byte);
        if (!item.rare(runs, skips)) continue;
        costs.rare.push_back(item);
        step.rare = std::uint16_t(costs.rare.size());
    }
}

// A call back's cost added to its look's work: whether the match stops there.
int charge(Work& w, std::uint64_t cost) {
    w.look += cost;
    return w.look > w.stop ? PCRE2_ERROR_CALLOUT : 0;
}

// `charge` for an item of the rarer kinds at `now`, with what it costs besides `cost`. Kept out of
// line and called last: inlined, or with work left after it, it made every call back save and
// restore registers that only it needs.
[[gnu::noinline]] int charge_rare(const ItemCost& item, const Costs& costs, Work& w, std::size_t now,
                                  std::uint64_t cost) {
    if (item.reach != 0 && now < w.subject) cost += std::min<std::uint64_t>(item.reach, w.subject - now) * item.per_byte;
    if (item.behind) cost += std::min<std::uint64_t>(costs.behind_bytes, now) * Regex::kWalkBackWork;
    if (item.opens_run) w.run_from = std::min(w.run_from, now);
    if (item.closes && now > w.run_from) cost += (now - w.run_from) * Regex::kScriptRunByteWork;
    if (item.verb) ++w.verbs;
    return charge(w, cost + w.verbs * item.search * Regex::kMarkWork);
}

// Called by the engine before every item of a user pattern it tries; a negative answer abandons
// the match, which then reads as a limit. Bytes passed since the last call back cost what that call
// back's item costs per byte; going back (a backtrack, a look-behind's walk, charged on its entry)
// restores a place the engine kept. A script run reads again all the text its group took each time
// the group ends, after every backtrack into it, with only the call back before the group's end
// between: every group's end after a script run began is charged the bytes since that beginning, at
// most what the run can read there. A (*SKIP:NAME) looks for its mark among the verbs on the way
// back, comparing its name with each, every time it is backtracked onto: each time it is passed it
// is charged every verb the attempt passed, at most as many as lie on that way.
int count_work(pcre2_callout_block* block, void* data) {
    const Costs& costs = *static_cast<const Costs*>(data);
    Work& w = work;
    if (block->start_match != w.start) [[unlikely]] {
        w.start = block->start_match;
        w.stop = std::min(w.most, w.look + Regex::kWorkPerAttempt);
        w.at = block->start_match;
        w.per_byte = 1;
        w.run_from = Work::kNoAttempt;
        w.verbs = 0;
    }
    std::uint64_t cost = costs.per_call;
    std::size_t now = block->current_position;
    if (now > w.at) cost += (now - w.at) * w.per_byte;
    w.at = now;
    if (block->pattern_position < costs.at.size()) {
        Step step = costs.at[block->pattern_position];
        cost += step.entry;
        w.per_byte = step.per_byte;
        if (step.rare) [[unlikely]]
            return charge_rare(costs.rare[step.rare - 1], costs, w, now, cost);
    }
    return charge(w, cost);
}

// A new look begins: its work counts from zero, up to `most`.
void begin_look(std::uint64_t most = Regex::kWorkPerLook) {
    work.look = 0;
    work.most = std::min(most, Regex::kWorkPerLook);
}

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return fmt::format("ошибка PCRE2 {}", code);
    return std::string(reinterpret_cast<const char*>(buffer), std::size_t(n));
}

// One compiled form of a pattern with the context it is matched in.
struct Form {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;

    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    ~Form() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

// Compiles `pattern` into `form`, JIT-compiled when `jit`; with `costs`, in its measured form: a
// call back before every item, reporting to `count_work` with the cost of each item. A measured
// form with a class past Regex::kLargestClass is not kept.
Status compile_form(Form& form, std::string_view pattern, std::uint32_t flags, Costs* costs, bool jit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    if (costs) flags |= PCRE2_AUTO_CALLOUT;
    form.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset,
                              nullptr);
    if (!form.code) return fail("{} (позиция {})", error_text(error), offset);
    if (costs) {
        Listing listing;
        listing.pattern = pattern;
        pcre2_callout_enumerate(form.code, note_cost, &listing);
        if (listing.largest_class > Regex::kLargestClass) {
            pcre2_code_free(std::exchange(form.code, nullptr));
            return fail("класс длиннее {} байт", Regex::kLargestClass);
        }
        note_costs(*costs, listing);
        std::uint32_t behind = 0;
        pcre2_pattern_info(form.code, PCRE2_INFO_MAXLOOKBEHIND, &behind);
        costs->behind_bytes = std::uint64_t{behind} * kCharBytes;
    }
    // Without JIT support the interpreter runs the same pattern, only slower.
    if (jit) pcre2_jit_compile(form.code, PCRE2_JIT_COMPLETE);
    form.context = pcre2_match_context_create(nullptr);
    if (!form.context) {
        // Matched without its context, a measured form would run unmeasured: it must not run.
        pcre2_code_free(std::exchange(form.code, nullptr));
        return fail("PCRE2: нет памяти");
    }
    pcre2_set_match_limit(form.context, kMatchLimit);
    pcre2_set_depth_limit(form.context, kDepthLimit);
    pcre2_set_heap_limit(form.context, kHeapLimitKib);
    pcre2_jit_stack_assign(form.context, thread_jit_stack, nullptr);
    if (costs) pcre2_set_callout(form.context, count_work, costs);
    return {};
}

// The capture groups of a compiled pattern.
std::uint32_t capture_count(const Form& form) {
    std::uint32_t count = 0;
    pcre2_pattern_info(form.code, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

}  // namespace

namespace detail {
// A program pattern is matched in its plain form, under the engine's generous limits. A user
// pattern is matched in its measured form (see `Regex::look`); its plain form is kept for the
// names of its groups, and so that a pattern whose measured form would not compile still reads.
struct RegexCode {
    Form plain;
    Form measured;  // user patterns only; no code when it did not compile or passes a bound
    Costs costs;
    bool user = false;

    const Form& matched() const { return user ? measured : plain; }
};
}  // namespace detail

namespace {

// PCRE2's answer to one match from `start` (`start` within the subject).
int match_rc(const Form& form, std::string_view subject, std::size_t start, pcre2_match_data* data) {
    auto* ctx = form.context;
    auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    work.start = Work::kNoAttempt;
    work.subject = subject.size();
    int rc = pcre2_match(form.code, text, subject.size(), start, 0, data, ctx);
    // The interpreter keeps its backtracking on the heap, bounded by the depth and heap limits.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        work.start = Work::kNoAttempt;
        rc = pcre2_match(form.code, text, subject.size(), start, PCRE2_NO_JIT, data, ctx);
    }
    return rc;
}

bool limit_hit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_CALLOUT;
}

// Runs one match from `start`. Zero from PCRE2 means matched, with more groups than `data`
// holds; the whole match is still recorded. A user pattern that cannot run meets its limit.
Outcome run_outcome(const detail::RegexCode& code, std::string_view subject, std::size_t start,
                    pcre2_match_data* data) {
    if (start > subject.size()) return Outcome::no;
    const Form& form = code.matched();
    if (!form.code) return Outcome::limit;
    int rc = match_rc(form, subject, start, data);
    if (code.user) {
        // The search passed over the subject up to the match, or to its end.
        std::size_t searched = (rc >= 0 ? pcre2_get_ovector_pointer(data)[0] : subject.size()) - start;
        work.look += Regex::kEntryWork + searched / Regex::kSearchBytesPerUnit;
        if (work.look > work.most) return Outcome::limit;
    }
    if (rc >= 0) return Outcome::yes;
    return limit_hit(rc) ? Outcome::limit : Outcome::no;
}

// False for no match and for every matching error, limits included.
bool run(const detail::RegexCode& code, std::string_view subject, std::size_t start, pcre2_match_data* data) {
    return run_outcome(code, subject, start, data) == Outcome::yes;
}

Match whole(std::string_view subject, pcre2_match_data* data) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    // \K inside a look-ahead can report an end before the start; such a match is empty.
    PCRE2_SIZE begin = ovector[0], end = std::max(ovector[0], ovector[1]);
    return {begin, end, subject.substr(begin, end - begin)};
}

// Where the search goes on after `m`: its end, or one code point further for an empty match.
std::optional<std::size_t> next_start(std::string_view subject, const Match& m) {
    if (m.end > m.begin) return m.end;
    if (m.end >= subject.size()) return std::nullopt;
    return m.end + text::decode(subject, m.end).size;
}

Result<std::shared_ptr<detail::RegexCode>> compiled(std::string_view pattern, std::uint32_t flags, bool user) {
    auto code = std::make_shared<detail::RegexCode>();
    code->user = user;
    // A user pattern is matched in its measured form only; its plain form needs no JIT code.
    TRY(compile_form(code->plain, pattern, flags, nullptr, !user));
    if (!user) return code;
    // Past a bound no person types, or where the measured form (about twice the plain one) passes
    // the engine's bound on a compiled pattern, a pattern reads but cannot run.
    std::uint32_t groups = capture_count(code->plain);
    if (pattern.size() > Regex::kLongestPattern || groups > Regex::kMostGroups) return code;
    code->costs.per_call = Regex::kItemWork + Regex::kCaptureWork * groups;
    (void)compile_form(code->measured, pattern, flags, &code->costs, true);
    return code;
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern, Options options) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (options.caseless) flags |= PCRE2_CASELESS;
    auto code = TRY(compiled(pattern, flags, options.user));
    return Regex(std::move(code), std::string(pattern));
}

Regex Regex::constant(std::string_view pattern, Options options) {
    auto re = compile(pattern, options);
    if (!re) {
        std::fprintf(stderr, "шаблон программы не компилируется: %.*s: %s\n", int(pattern.size()), pattern.data(),
                     re.error().c_str());
        std::abort();
    }
    return std::move(*re);
}

std::string Regex::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        bool word = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
        if (b < 0x80 && b > 0x20 && !word) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::optional<Match> Regex::find(std::string_view subject, std::size_t start) const {
    begin_look();
    pcre2_match_data* data = whole_match_data();
    if (!data || !run(*code_, subject, start, data)) return std::nullopt;
    return whole(subject, data);
}

std::optional<Captures> Regex::captures(std::string_view subject, std::size_t start) const {
    begin_look();
    MatchData md(code_->plain.code);
    if (!md.data || !run(*code_, subject, start, md.data)) return std::nullopt;
    Captures caps;
    caps.code_ = code_;
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
    std::uint32_t count = pcre2_get_ovector_count(md.data);
    for (std::uint32_t i = 0; i < count; ++i) {
        PCRE2_SIZE b = ovector[2 * i], e = std::max(ovector[2 * i], ovector[2 * i + 1]);
        if (b == PCRE2_UNSET)
            caps.groups_.push_back(std::nullopt);
        else
            caps.groups_.push_back(Match{b, e, subject.substr(b, e - b)});
    }
    return caps;
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
    Scan scan = this->scan(subject);
    return std::move(scan.found);
}

Look Regex::look(std::string_view subject, std::uint64_t most) const {
    begin_look(most);
    pcre2_match_data* data = whole_match_data();
    if (!data) return {};
    Outcome outcome = run_outcome(*code_, subject, 0, data);
    return {outcome, work.look};
}

Scan Regex::scan(std::string_view subject, std::uint64_t most) const {
    begin_look(most);
    Scan out;
    pcre2_match_data* data = whole_match_data();
    if (!data) return out;
    for (std::optional<std::size_t> start = 0; start;) {
        Outcome outcome = run_outcome(*code_, subject, *start, data);
        if (outcome != Outcome::yes) {
            out.limit = outcome == Outcome::limit;
            break;
        }
        out.found.push_back(whole(subject, data));
        start = next_start(subject, out.found.back());
    }
    out.work = work.look;
    return out;
}

std::vector<Captures> Regex::captures_all(std::string_view subject) const {
    std::vector<Captures> out;
    std::optional<std::size_t> start = 0;
    while (start) {
        auto caps = captures(subject, *start);
        if (!caps) break;
        out.push_back(std::move(*caps));
        start = next_start(subject, *out.back().group(0));
    }
    return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    for (const Match& m : find_all(subject)) {
        out.append(subject.substr(copied, m.begin - copied));
        out.append(replacement);
        copied = m.end;
    }
    out.append(subject.substr(copied));
    return out;
}

namespace {
std::optional<std::size_t> index_of(const pcre2_code* code, std::string_view name) {
    std::string key(name);
    int n = pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
    if (n < 0) return std::nullopt;
    return std::size_t(n);
}
}  // namespace

bool Regex::runnable() const { return !code_->user || code_->measured.code != nullptr; }

void Regex::release() {
    if (!code_->user) return;
    pcre2_code_free(std::exchange(code_->measured.code, nullptr));
    code_->costs = {};
}

namespace {
// The JIT allocates the code it expects to write before writing it, and keeps that block: up to
// twice the code it reports (1.06 to 1.70 times over the kinds of item measured here; bench/regex.cpp
// sets each construct's footprint beside what it adds to the resident memory).
// Besides its code a form holds its match context, the JIT's record of its functions and the
// allocator's headers of each.
constexpr std::size_t kJitHeldPerCode = 2;
constexpr std::size_t kFormBytes = 256;

// What one form holds: its compiled and JIT code and its records; nothing for a form that did not
// compile.
std::size_t form_size(const Form& form) {
    if (!form.code) return 0;
    std::size_t size = 0, jit = 0;
    pcre2_pattern_info(form.code, PCRE2_INFO_SIZE, &size);
    // Without JIT code the engine answers an error and leaves `jit` as it was.
    pcre2_pattern_info(form.code, PCRE2_INFO_JITSIZE, &jit);
    return size + kJitHeldPerCode * jit + kFormBytes;
}
}  // namespace

std::size_t Regex::footprint() const {
    const Costs& costs = code_->costs;
    std::size_t table = costs.at.capacity() * sizeof(Step) + costs.rare.capacity() * sizeof(ItemCost);
    return sizeof(detail::RegexCode) + pattern_.capacity() + form_size(code_->plain) + form_size(code_->measured) +
           table;
}

std::optional<std::size_t> Regex::group_index(std::string_view name) const { return index_of(code_->plain.code, name); }

std::optional<Match> Captures::group(std::size_t index) const {
    if (index >= groups_.size()) return std::nullopt;
    return groups_[index];
}

std::optional<Match> Captures::named(std::string_view name) const {
    if (!code_) return std::nullopt;
    auto index = index_of(code_->plain.code, name);
    if (!index) return std::nullopt;
    return group(*index);
}

}  // namespace vornelok
