// Regular expressions through PCRE2: every pattern is compiled with UTF and UCP (so \d \w \s \b
// follow Unicode), JIT-compiled when the platform allows, and matched with explicit match and
// depth limits. A match that hits a limit, or fails in any other way, counts as no match, so a
// runaway user pattern never freezes the program; callers that must tell a limit apart (to judge
// a user pattern, see core/judge.hpp) ask `look` or `scan`. Subjects that are not valid UTF-8 are
// matched as far as they are valid.
//
// A user pattern (an alias, a category rule, a mark) measures its work on every look: it is
// compiled with a call back before every item (auto-callouts), so the engine reports each item it
// tries at each place of the subject, backtracking included, whatever the pattern's shape (nested
// quantifiers, look-arounds over the rest of the text, back references). A unit of work stands for
// about the same time whatever the item (a benchmark over a table of every construct holds each
// within 3× of a literal, bench/regex.cpp): an item tried costs `kItemWork` and one unit per
// capture group the engine copies for its call back; a byte passed between two items costs one
// unit, eight for a grapheme, more for a large class by its size; an item that must take several
// characters before it can fail (`\X{40}`, a back reference) is charged the bytes it may read
// there, a look-behind its walk back, a script run the text it reads again at its group's end and
// a skip to a named mark the verbs it looks back through, which no call back would show; and each
// match call its entry and the bytes its search for a place to start passes over. One look stops
// as a limit once one match attempt costs more than `kWorkPerAttempt` or the whole look more than
// `kWorkPerLook`.
// The work depends on the pattern and the subject alone, never on the clock or the thread.
//
// A user pattern whose measured form the engine cannot compile (it is about twice the size of the
// plain one), or past a bound no person reaches (its length, its groups, a class's size), compiles
// all the same, as one that cannot run: every look at it is a limit, so the judge refuses it at
// save and a book sets it aside.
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
#include <cstdint>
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
    // Typed by the user (an alias, a category rule, a mark): its work is measured and bounded
    // (see above), so one text costs a runaway pattern a fraction of a millisecond at most.
    bool user = false;
};

// What one search found: a match, none, or nothing known because it hit a limit.
enum class Outcome { no, yes, limit };

// One look of a pattern at a subject: its outcome, and the work it took (a user pattern's only).
struct Look {
    Outcome outcome = Outcome::no;
    std::uint64_t work = 0;
};

// Every match of a subject, or none known because one of the searches hit a limit; with the
// work the searches took together (a user pattern's only).
struct Scan {
    std::vector<Match> found;
    bool limit = false;
    std::uint64_t work = 0;
};

class Regex {
public:
    using Options = RegexOptions;

    // The work of one item tried, against one unit for a byte passed over: an item's call back and
    // its test cost about what the engine spends passing eight bytes of a class.
    static constexpr std::uint64_t kItemWork = 8;
    // What the engine spends on a user pattern besides its items and the bytes they pass, in units
    // (a unit is about what a literal costs per byte, near a nanosecond): on every call back it
    // copies each capture group's pair of offsets for the call back to read (a thousand groups
    // cost a microsecond per call back);
    static constexpr std::uint64_t kCaptureWork = 1;  // per group, per call back
    // on every match call, its set-up, and a unit per this many bytes its search for a place to
    // start passes over without a call back (a search for a first character or a class of them).
    // The set-up is dear where it counts: a book runs each pattern once per text, among many
    // others, so its code and data come cold from memory — a look of a rule that matches nothing
    // costs about 250 ns there, a third of that in a loop over one pattern;
    static constexpr std::uint64_t kEntryWork = 192;
    static constexpr std::uint64_t kSearchBytesPerUnit = 4;
    // on entering a look-behind, a walk back over as many characters as the longest look-behind
    // holds (the engine's own count), per byte, which no call back shows when the look fails at once.
    static constexpr std::uint64_t kWalkBackWork = 4;
    // A grapheme is read character by character, with the rules that say where it breaks between
    // them (the engine's Unicode tables, cold in a book): a byte passed costs this much.
    static constexpr std::uint64_t kGraphemeByteWork = 8;
    // A class is tested member by member for a character past the first 256: a byte tested against
    // it costs a unit more per this many bytes of the class's text.
    static constexpr std::size_t kClassBytesPerUnit = 32;
    // A script run's check reads again each character its group took, with the script tables: a
    // byte read costs this much (about 14 ns a character, a Latin letter's byte the dearest).
    static constexpr std::uint64_t kScriptRunByteWork = 8;
    // A (*SKIP:NAME) compares its name with each verb's on the way back: a verb passed costs this
    // much, and as much again per byte of the name.
    static constexpr std::uint64_t kMarkWork = 2;
    // A user pattern's bounds on one look: work in one match attempt (one starting place), and in
    // the whole look (every attempt, every match of a scan). A pattern of nested quantifiers
    // reaches the first within tens of microseconds; an honest pattern stays far below both on a
    // statement line of some hundreds of characters.
    static constexpr std::uint64_t kWorkPerAttempt = 20'000 * kItemWork;
    static constexpr std::uint64_t kWorkPerLook = 250'000 * kItemWork;

    // Bounds on a user pattern that no person reaches, past which it cannot run: its text in bytes
    // (a list of a hundred shop names fits; the longest built-in rule is some hundred bytes), its
    // capture groups (a person names a few; the back references \1…\9 reach nine), and one
    // class's text in bytes (a hundred \p{…} properties fit). Each costs the engine on every look
    // where no count of items shows it: the compiled size of the pattern, the groups copied at
    // every call back, the members a character is tested against.
    static constexpr std::size_t kLongestPattern = 4096;
    static constexpr std::uint32_t kMostGroups = 64;
    static constexpr std::size_t kLargestClass = 1024;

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
    // `matches` and `find_all` that tell a limit apart from no match, with the work they took; a
    // user pattern's look is a limit past `most` units too (its judge's allowance left).
    Look look(std::string_view subject, std::uint64_t most = kWorkPerLook) const;
    Outcome test(std::string_view subject) const { return look(subject).outcome; }
    Scan scan(std::string_view subject, std::uint64_t most = kWorkPerLook) const;

    std::optional<std::size_t> group_index(std::string_view name) const;
    // The bytes the compiled pattern holds: the code and JIT code of every form it keeps (the JIT
    // code at what its allocator keeps for it), their records, and the cost of each item a user
    // pattern's measured form reads; no less than the process's memory grows by (bench/regex.cpp).
    std::size_t footprint() const;
    // A user pattern whose measured form did not compile: every look at it is a limit.
    bool runnable() const;
    // Drops a user pattern's measured form, its JIT code with it, for every copy: the pattern still
    // reads, and cannot run. For a pattern the book has no room for, while nothing looks with it.
    void release();
    const std::string& pattern() const { return pattern_; }

private:
    Regex(std::shared_ptr<detail::RegexCode> code, std::string pattern)
        : code_(std::move(code)), pattern_(std::move(pattern)) {}

    std::shared_ptr<detail::RegexCode> code_;
    std::string pattern_;
};

}  // namespace vornelok
