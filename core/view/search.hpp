// The search box of the operations feed: one free text turned once per request into a needle,
// then tested against every candidate operation — by text, whatever the letter case, "ё", Latin
// transliteration or a wrong keyboard layout, and by amount when the text reads as a sum.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"

namespace vornelok::view::search {

enum class AmountKind { none, whole, exact };

struct Needle {
    std::string query;                  // trimmed, lower-cased, "ё" as "е"
    std::vector<std::string> variants;  // the fold of the query, then of its swapped layout when different
    Decimal value = Decimal::from_minor(0);  // no sign
    AmountKind kind = AmountKind::none;

    // None for a blank text.
    static std::optional<Needle> parse(std::string_view text);

    // The text test: the lowered candidate holds the query, or else its fold holds a variant.
    bool text(std::string_view candidate) const;
    // Its two halves, for callers that keep the lowered and folded forms of shared texts.
    bool lowered(std::string_view lowered_candidate) const;
    bool folded(std::string_view folded_candidate) const;
    bool amount(const Decimal& value) const;
};

// The full Unicode lower-case mapping (Greek, Kazakh and every other script, not only Russian
// and Latin-1), through the C library's built-in UTF-8 character classes.
std::string lower_unicode(std::string_view text);
// Lower case with "ё" as "е": what the needle's query is compared with.
std::string lower(std::string_view text);
// Lower case, Russian letters spelled in Latin, then "shch"→"sch", "kh"→"h", "x"→"ks", "w"→"v".
std::string fold(std::string_view text);
// Each letter replaced by the one at the same key of the other layout (ЙЦУКЕН ↔ QWERTY).
std::string swap_layout(std::string_view text);

}  // namespace vornelok::view::search
