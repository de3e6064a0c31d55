// Regular expressions through PCRE2: every pattern is compiled with UTF and UCP (so \d \w \s \b
// follow Unicode), JIT-compiled when the platform allows, and matched with explicit match and
// depth limits. A match that hits a limit, or fails in any other way, counts as no match, so a
// runaway user pattern never freezes the program; callers that must tell a limit apart (to set a
// user pattern aside, see `Strikes`) ask `test` or `scan`. Subjects that are not valid UTF-8 are
// matched as far as they are valid.
//
// Patterns of the program itself are compiled once per process through a function-local static:
//     const Regex& account_pattern() {
//         static const Regex re = Regex::constant(R"((?<!\d)\d{20}(?!\d))");
//         return re;
//     }
// A compiled Regex is immutable and may be used from any number of threads at once; every match
// takes its own match data.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"

namespace vornelok {

struct Match {
    std::size_t begin = 0;  // byte offsets in the subject
    std::size_t end = 0;
    std::string_view text;
};

namespace detail {
struct RegexCode;
}

// The groups of one match: group(0) is the whole match; a group that took no part is nullopt.
class Captures {
public:
    std::optional<Match> group(std::size_t index) const;
    std::optional<Match> named(std::string_view name) const;
    std::size_t size() const { return groups_.size(); }

private:
    friend class Regex;
    std::shared_ptr<const detail::RegexCode> code_;
    std::vector<std::optional<Match>> groups_;
};

struct RegexOptions {
    bool caseless = false;
    // Typed by the user (an alias, a category rule, a mark): the match runs under a limit far
    // below the engine's, so one text costs a runaway pattern tens of microseconds at most.
    bool user = false;
};

// What one search found: a match, none, or nothing known because it hit a limit.
enum class Outcome { no, yes, limit };

// Every match of a subject, or none known because one of the searches hit a limit.
struct Scan {
    std::vector<Match> found;
    bool limit = false;
};

class Regex {
public:
    using Options = RegexOptions;

    // A pattern from outside (a user's alias or rule): the error is PCRE2's own message.
    static Result<Regex> compile(std::string_view pattern, Options options);
    static Result<Regex> compile(std::string_view pattern) { return compile(pattern, Options{}); }
    // A pattern written in the program: a compile error is a programming error and stops it.
    static Regex constant(std::string_view pattern, Options options = {});

    // The text with every pattern metacharacter escaped, so that it matches itself literally.
    static std::string escape(std::string_view text);

    bool matches(std::string_view subject) const { return find(subject).has_value(); }
    std::optional<Match> find(std::string_view subject, std::size_t start = 0) const;
    std::optional<Captures> captures(std::string_view subject, std::size_t start = 0) const;
    // Every non-overlapping match, left to right; an empty match moves on by one code point.
    std::vector<Match> find_all(std::string_view subject) const;
    std::vector<Captures> captures_all(std::string_view subject) const;
    // Every match replaced by `replacement` taken literally ("$1" stays "$1").
    std::string replace_all(std::string_view subject, std::string_view replacement) const;
    // `matches` and `find_all` that tell a limit apart from no match.
    Outcome test(std::string_view subject) const;
    Scan scan(std::string_view subject) const;

    // Whether the pattern hits its match limit on one of the probe texts: the fixed ones, and
    // runs of the characters it names itself, each led by the text its alternative opens with,
    // matched from the start of the text. A sign of backtracking without bound, which would cost
    // every text it is tried on the full limit. Judged by the limits alone, never by the clock.
    bool runs_away() const;

    std::optional<std::size_t> group_index(std::string_view name) const;
    // Whether both are copies of one compiled pattern.
    bool same(const Regex& other) const { return code_ == other.code_; }
    const std::string& pattern() const { return pattern_; }

private:
    Regex(std::shared_ptr<const detail::RegexCode> code, std::string pattern)
        : code_(std::move(code)), pattern_(std::move(pattern)) {}

    std::shared_ptr<const detail::RegexCode> code_;
    std::string pattern_;
};

// The distinct texts on which each pattern of a list of user patterns hit its match limit, over
// one body of texts: a loaded book, or a preview of one. A pattern that hit it on more than a
// handful of texts is set aside for that whole body: it matches none of its texts, so a runaway
// pattern costs that handful, not the book's size; another pattern applies to every text but those
// it hit the limit on. Counted per distinct text, never per run, and kept by whoever runs the
// patterns rather than by the compiled pattern: since a count only grows, whether a pattern is set
// aside depends only on the patterns and the texts, never on threads, on the order the texts are
// met, or on what another book or preview met. Safe to use from several threads.
class Strikes {
public:
    static constexpr std::size_t kHandful = 8;

    explicit Strikes(std::size_t patterns = 0);

    bool aside(std::size_t pattern) const { return aside_[pattern].load(std::memory_order_acquire); }
    // Records that `pattern` hit its limit on `text`; once frozen, records nothing.
    void strike(std::size_t pattern, std::string_view text);
    void set_aside(std::size_t pattern) { aside_[pattern].store(true, std::memory_order_release); }
    // From now on the verdicts stay as they are: a later text the pattern hits its limit on is
    // only no match.
    void freeze() { frozen_.store(true, std::memory_order_release); }
    bool counting() const { return !frozen_.load(std::memory_order_acquire); }

private:
    std::vector<std::atomic<bool>> aside_;
    std::atomic<bool> frozen_ = false;
    std::mutex lock_;
    std::vector<std::unordered_set<std::string>> texts_;  // by pattern; few, as counting stops at a handful
};

}  // namespace vornelok
