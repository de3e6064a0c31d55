#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <pcre2.h>

#include "core/text.hpp"

namespace vornelok {
namespace {

// Generous for every pattern of the program; a catastrophic backtracking pattern reaches them
// within milliseconds and then simply does not match. A user pattern is bounded far below by its
// counted steps; these stay as the engine's own guard.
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

// The steps of the look running on this thread: every match of a user pattern runs on one thread
// from start to end, so the engine's calls back find their count here.
struct Steps {
    static constexpr std::size_t kNoAttempt = ~std::size_t{0};
    std::uint64_t look = 0;     // since the look began
    std::uint64_t attempt = 0;  // since the current match attempt began
    std::size_t start = kNoAttempt;  // where that attempt began
};

thread_local Steps steps;

// Called by the engine before every item of a user pattern it tries; a negative answer abandons
// the match, which then reads as a limit.
int count_step(pcre2_callout_block* block, void*) {
    Steps& s = steps;
    if (block->start_match != s.start) {
        s.start = block->start_match;
        s.attempt = 0;
    }
    ++s.look;
    ++s.attempt;
    return s.attempt > Regex::kStepsPerAttempt || s.look > Regex::kStepsPerLook ? PCRE2_ERROR_CALLOUT : 0;
}

// A new look begins: its steps count from zero.
void begin_look() { steps.look = 0; }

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

Status compile_form(Form& form, std::string_view pattern, std::uint32_t flags, std::uint32_t match_limit,
                    bool counted) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    if (counted) flags |= PCRE2_AUTO_CALLOUT;
    form.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset,
                              nullptr);
    if (!form.code) return fail("{} (позиция {})", error_text(error), offset);
    // Without JIT support the interpreter runs the same pattern, only slower.
    pcre2_jit_compile(form.code, PCRE2_JIT_COMPLETE);
    form.context = pcre2_match_context_create(nullptr);
    if (!form.context) return fail("PCRE2: нет памяти");
    pcre2_set_match_limit(form.context, match_limit);
    if (counted) pcre2_set_callout(form.context, count_step, nullptr);
    pcre2_set_depth_limit(form.context, kDepthLimit);
    pcre2_set_heap_limit(form.context, kHeapLimitKib);
    pcre2_jit_stack_assign(form.context, thread_jit_stack, nullptr);
    return {};
}

// Syntax after which the engine's own count says nothing of the work done: a look-around, a
// back reference or a call may search the rest of the text once per step it counts. Read from the
// pattern's text, so that an escaped bracket counts too: a pattern wrongly held to need counting
// only costs its counted run.
bool needs_counting(std::string_view pattern) {
    for (std::string_view mark : {"(?=", "(?!", "(?<=", "(?<!", "(*", "(?(", "(?R", "(?&", "(?P>", "(?C", "\\g",
                                  "\\k", "\\1", "\\2", "\\3", "\\4", "\\5", "\\6", "\\7", "\\8", "\\9"})
        if (pattern.find(mark) != std::string_view::npos) return true;
    for (std::size_t at = pattern.find("(?"); at != std::string_view::npos; at = pattern.find("(?", at + 2)) {
        char next = at + 2 < pattern.size() ? pattern[at + 2] : '\0';
        if ((next >= '0' && next <= '9') || next == '+' || next == '-') return true;
    }
    return false;
}

}  // namespace

namespace detail {
// A program pattern has its plain form, matched under the engine's generous limits. A user
// pattern is matched first in its plain form under a small limit of the engine's own count, when
// its syntax lets that count bound the work; a match that needs more, or a pattern whose syntax
// does not, runs in its counted form, compiled on first need, whose steps decide (see
// `Regex::look`).
struct RegexCode {
    Form plain;
    bool user = false;
    bool screened = false;  // a user pattern whose plain run may decide
    std::string pattern;
    std::uint32_t flags = 0;

    const Form& counted() const {
        std::call_once(counted_once_, [&] {
            if (!compile_form(counted_, pattern, flags, kMatchLimit, true)) std::abort();  // it compiled plain
        });
        return counted_;
    }

private:
    mutable std::once_flag counted_once_;
    mutable Form counted_;
};
}  // namespace detail

namespace {

// PCRE2's answer to one match from `start` (`start` within the subject).
int match_rc(const Form& form, std::string_view subject, std::size_t start, pcre2_match_data* data) {
    auto* ctx = form.context;
    auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    steps.start = Steps::kNoAttempt;
    int rc = pcre2_match(form.code, text, subject.size(), start, 0, data, ctx);
    // The interpreter keeps its backtracking on the heap, bounded by the depth and heap limits.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        steps.start = Steps::kNoAttempt;
        rc = pcre2_match(form.code, text, subject.size(), start, PCRE2_NO_JIT, data, ctx);
    }
    return rc;
}

bool limit_hit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_CALLOUT;
}

// PCRE2's answer for the pattern: its plain form's, or for a user pattern the screened plain run's
// when it finished within its limit (counted as that many steps), else the counted form's.
int pattern_rc(const detail::RegexCode& code, std::string_view subject, std::size_t start, pcre2_match_data* data) {
    if (!code.user) return match_rc(code.plain, subject, start, data);
    if (code.screened) {
        int rc = match_rc(code.plain, subject, start, data);
        if (rc != PCRE2_ERROR_MATCHLIMIT) {
            steps.look += Regex::kScreenSteps;
            return rc;
        }
    }
    return match_rc(code.counted(), subject, start, data);
}

// Runs one match from `start`. Zero from PCRE2 means matched, with more groups than `data`
// holds; the whole match is still recorded.
Outcome run_outcome(const detail::RegexCode& code, std::string_view subject, std::size_t start,
                    pcre2_match_data* data) {
    if (start > subject.size()) return Outcome::no;
    int rc = pattern_rc(code, subject, start, data);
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
    code->screened = user && !needs_counting(pattern);
    code->pattern = std::string(pattern);
    code->flags = flags;
    TRY(compile_form(code->plain, pattern, flags, code->screened ? Regex::kScreenLimit : kMatchLimit, false));
    if (user && !code->screened) code->counted();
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

Look Regex::look(std::string_view subject) const {
    begin_look();
    pcre2_match_data* data = whole_match_data();
    if (!data) return {};
    Outcome outcome = run_outcome(*code_, subject, 0, data);
    return {outcome, steps.look};
}

Scan Regex::scan(std::string_view subject) const {
    begin_look();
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
    out.steps = steps.look;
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
