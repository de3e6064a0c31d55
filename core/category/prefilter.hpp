// A cheap check run before a category rule's pattern: the plain text every match must contain.
// Each top-level alternative of a pattern yields its longest run of plain characters outside
// groups and classes that no quantifier may leave out; a text that holds none of them, letter case
// aside, cannot match. The check is only ever more permissive than the engine: a pattern with an
// alternative of no such text, or any syntax this reading is unsure of, is never passed over. A text
// in any script is judged: its characters that caseless matching ties to a letter a literal may
// hold are read as that letter, and the others can meet no literal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornelok::category::prefilter {

struct Literals {
    bool always = true;               // the pattern is tried on every text
    std::vector<std::string> any_of;  // lower case
    // The registry::char_pair values of each of `any_of`, tested first: per literal their count,
    // then the pairs, in one run for all, since every rule's are tested on every operation.
    std::vector<std::uint16_t> pairs;
};

// `source` is the compiled pattern text (Regex::pattern()): a leading match limit and "(?i)" are
// read as settings.
Literals literals_of(std::string_view source);

// Many patterns' literals, screened together on each operation: a book screens every rule on every
// subject, and a rule whose literals' first pairs the subject lacks is never read. Each pattern's
// pairs lie in one run, pattern after pattern, and each literal is found by its first pair (its
// key); a pattern with a literal of no pairs is found on every subject.
class Screen {
public:
    static constexpr std::size_t kPairs = std::size_t{1} << 12;  // every value of registry::char_pair

    void add(const Literals& literals);
    // Finds the patterns added, but those `aside` marks (when it has one for them), from now on.
    void index(std::span<const char> aside);
    std::size_t size() const { return ends_.size(); }

private:
    friend class Texts;

    std::span<const std::uint16_t> pairs_of(std::size_t pattern) const;

    std::vector<std::uint16_t> pairs_;  // as Literals::pairs; a pattern tried on every text holds one literal of no pairs
    std::vector<std::uint32_t> ends_;   // where each pattern's pairs end
    std::array<std::uint64_t, kPairs / 64> keys_{};  // the pairs that key a pattern found
    std::vector<std::uint32_t> starts_;              // per pair, where its patterns begin in `keyed_`; then the end
    std::vector<std::uint32_t> keyed_;               // the patterns each pair keys, pair after pair
    std::vector<std::uint32_t> always_;              // the patterns found on every subject
};

// The texts of one operation, folded once for all rules.
class Texts {
public:
    explicit Texts(std::span<const std::string_view> texts);
    // Whether a pattern with these literals may match any of the texts: the character pairs alone
    // tell, one look for all the texts.
    bool may_match_any(const Literals& literals) const;
    // The same for pattern number `pattern` of the screen, adding to `tested` the pairs it tested.
    bool may_match_any(const Screen& screen, std::size_t pattern, std::size_t& tested) const;
    // Sets in `found` the bit of each pattern of the screen that the texts hold a key of (a bit per
    // pattern, the first in the lowest bit of the first word); no other may match them.
    void keyed(const Screen& screen, std::vector<std::uint64_t>& found) const;
    // Whether a pattern with these literals may match text number `index`.
    bool may_match(const Literals& literals, std::size_t index) const;

private:
    // Whether some literal whose pairs the texts all hold passes `also` (given its index); adds to
    // `tested` the pairs tested.
    template <class Also>
    bool any_held(std::span<const std::uint16_t> pairs, Also also, std::size_t* tested = nullptr) const;

    std::vector<std::string> folded_;
    std::array<std::uint64_t, Screen::kPairs / 64> pairs_{};  // the character pairs of every folded text
};

}  // namespace vornelok::category::prefilter
