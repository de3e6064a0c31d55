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

// The texts of one operation, folded once for all rules.
class Texts {
public:
    explicit Texts(std::span<const std::string_view> texts);
    // Whether a pattern with these literals may match any of the texts: the character pairs alone
    // tell, one look for all the texts.
    bool may_match_any(const Literals& literals) const;
    // Whether a pattern with these literals may match text number `index`.
    bool may_match(const Literals& literals, std::size_t index) const;

private:
    // Whether some literal whose pairs the texts all hold passes `also` (given its index).
    template <class Also>
    bool any_held(const Literals& literals, Also also) const;

    std::vector<std::string> folded_;
    std::array<std::uint64_t, 64> pairs_{};           // the character pairs of every folded text
};

}  // namespace vornelok::category::prefilter
