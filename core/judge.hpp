// One judge for the patterns a person types (aliases, category rules, marks): what a pattern costs
// on a body of texts, and whether it may run there. Every place that decides a pattern's fate
// decides it with `verdict`, from a `Tally` of the pattern's looks at the texts against one
// budget: the save check of every edit that stores a pattern (over the book's distinct stored
// texts and the probe texts), both previews (the same save check, then the pattern over the book
// as the book would run it) and the book itself (each stored pattern over all its distinct texts).
//
// A look costs its steps (see `Regex::look`); an alias's look also costs the bytes its replacement
// would add to the text, so that a pattern bounded in work is bounded in memory too. A look is a
// limit when the pattern hits its limit on the text, or when an alias would make the text
// longer than `kGrowth` times itself and `kLongestShown` bytes.
//
// A pattern's tally is a function of the pattern and the texts alone: never of the other patterns,
// of the order the texts are met in, or of the threads that look.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/regex.hpp"
#include "core/result.hpp"

namespace vornelok::judge {

// A stored pattern that hits its limit on more than this many distinct texts of a book is set
// aside there; the save check refuses a pattern that hits it on any.
inline constexpr std::size_t kHandful = 8;
// The steps a pattern may spend per text over a whole body of texts: an ordinary pattern spends
// some tens to about a thousand on a statement line, a costly one tens of thousands.
inline constexpr std::uint64_t kStepsPerText = 3'000;
// The least budget, so that a book of a few texts does not refuse what a large one accepts.
inline constexpr std::uint64_t kLeastBudget = 1'000'000;
// A byte an alias's replacement adds to a text counts as this many steps.
inline constexpr std::uint64_t kStepsPerByte = 4;
// An alias may make a text at most this many times longer, and past that no longer than this.
inline constexpr std::size_t kGrowth = 4;
inline constexpr std::size_t kLongestShown = 4096;

// One look of a pattern at one text.
struct Seen {
    Outcome outcome = Outcome::no;
    std::uint64_t work = 0;
};

// What a pattern's looks at a body of distinct texts came to.
struct Tally {
    std::uint64_t work = 0;
    std::size_t limit_texts = 0;  // distinct texts whose look was a limit
};

struct Verdict {
    bool refused = false;    // by the save check: a limit on any text, or the budget overspent
    bool set_aside = false;  // by a book: a limit on more than a handful of texts, or the budget overspent
};

// The steps a pattern may spend over `texts` texts.
std::uint64_t budget(std::size_t texts);

// The one decision on a pattern's tally over `texts` distinct texts. Only grows with the tally:
// a verdict reached on some of the looks stands for all of them.
Verdict verdict(const Tally& tally, std::size_t texts);

// A rule's look at a text.
Seen rule_look(const Regex& pattern, std::string_view text);
// An alias's look at a text, each match to become `label`; `scan` receives what it found.
Seen alias_look(const Regex& pattern, std::string_view label, std::string_view text, Scan* scan = nullptr);

// The distinct texts of a list that are not empty, in order of first sight.
std::vector<std::string_view> distinct(std::span<const std::string_view> texts);

using Looker = std::function<Seen(std::string_view)>;

// The save check: "шаблон слишком сложный: {stored}" when the pattern (compiled as `compiled`,
// each look taken by `look`) hits its limit on one of the book's distinct texts (of `texts`, in
// any order, repeats and empty texts aside) or of the probe texts cut to the longest of them
// (core/regex_probes.hpp), or when its looks at the book's texts overspend their budget.
Status save_check(std::string_view stored, const Regex& compiled, const Looker& look,
                  std::span<const std::string_view> texts);

// The tally of one pattern over a book's texts (a limit counted once per distinct text), as the
// book keeps it: the looks stop once the pattern is set aside.
Tally book_tally(const Looker& look, std::span<const std::string_view> texts);

// The warning of a pattern the book sets aside, as the overview and the previews word it.
std::string set_aside_text(std::string_view pattern);

// The tallies of several patterns over one body of texts, taken by several threads at once; each
// pattern is set aside, and looked at no more, once its looks so far come to `verdict`'s
// `set_aside` over a body of `most_texts` texts (at least the body's own count, so that a pattern
// set aside early is set aside by the final verdict too). Verdicts already known instead (`fixed`)
// set aside the patterns they name and record nothing.
class Tallies {
public:
    explicit Tallies(std::size_t patterns = 0, std::size_t most_texts = 0);
    explicit Tallies(const std::vector<char>& fixed);

    bool aside(std::size_t pattern) const { return aside_[pattern].load(std::memory_order_acquire); }
    bool counting() const { return counting_; }
    void add(std::size_t pattern, std::string_view text, const Seen& seen);
    Tally tally(std::size_t pattern) const;
    // The final verdicts over a body of `texts` distinct texts: one for each pattern, set aside or not.
    std::vector<char> set_aside(std::size_t texts) const;

private:
    std::size_t most_texts_;
    bool counting_ = true;
    std::vector<std::atomic<std::uint64_t>> work_;
    std::vector<std::atomic<bool>> aside_;
    mutable std::mutex lock_;
    std::vector<std::unordered_set<std::string>> limit_texts_;  // few: looks stop past a handful
};

}  // namespace vornelok::judge
