// Regular expressions through PCRE2: every pattern is compiled with UTF and UCP (so \d \w \s \b
// follow Unicode), JIT-compiled when the platform allows, and matched with explicit match and
// depth limits. A match that hits a limit, or fails in any other way, counts as no match, so a
// runaway user pattern never freezes the program. Subjects that are not valid UTF-8 are matched
// as far as they are valid.
//
// Patterns of the program itself are compiled once per process through a function-local static:
//     const Regex& account_pattern() {
//         static const Regex re = Regex::constant(R"((?<!\d)\d{20}(?!\d))");
//         return re;
//     }
// A compiled Regex is immutable and may be used from any number of threads at once; every match
// takes its own match data.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // below the engine's, and once the pattern has hit it on more than a handful of subjects it
    // is set aside and matches nothing more, so a runaway pattern costs that handful, not the
    // book's size. Every copy of the compiled pattern shares that count.
    bool user = false;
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

    // Whether the pattern hits its match limit on one of the probe texts: the fixed ones, and
    // runs of the characters it names itself matched from the start of the text. A sign of
    // backtracking without bound, which would cost every text it is tried on the full limit.
    // Judged by the limits alone, never by the clock.
    bool runs_away() const;
    // A user pattern that hit its limit on too many subjects; it matches nothing any more.
    bool set_aside() const;

    std::optional<std::size_t> group_index(std::string_view name) const;
    const std::string& pattern() const { return pattern_; }

private:
    Regex(std::shared_ptr<const detail::RegexCode> code, std::string pattern)
        : code_(std::move(code)), pattern_(std::move(pattern)) {}

    std::shared_ptr<const detail::RegexCode> code_;
    std::string pattern_;
};

}  // namespace vornelok
