// The search box of the operations feed: one free text turned once per request into a needle,
// then tested against every candidate operation — by text, whatever the letter case, "ё", Latin
// transliteration or a wrong keyboard layout, and by amount when the text reads as a sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"

namespace vornelok::ledger::book {
class Book;
}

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
// The same two written into `out`, whose room is kept from text to text: for callers that test
// every text of a book.
void lower_to(std::string_view text, std::string& out);
void fold_to(std::string_view text, std::string& out);
// Each letter replaced by the one at the same key of the other layout (ЙЦУКЕН ↔ QWERTY).
std::string swap_layout(std::string_view text);

// The lower-cased and folded forms of a loaded book's distinct texts (`Book::texts`), made by the
// first search of the book and kept with it, so that later searches only compare.
class BookForms {
public:
    explicit BookForms(const std::vector<std::string_view>& texts);
    // The book's forms, made on first call (on a few threads when the book is large).
    static const BookForms& of(const ledger::book::Book& book);

    std::string_view lowered(std::uint32_t text) const;
    std::string_view folded(std::uint32_t text) const;

private:
    // The forms of a stretch of consecutive texts, each form kind in one buffer.
    struct Stretch {
        std::string lowered, folded;
        std::vector<std::uint32_t> lowered_ends, folded_ends;
    };
    static Stretch make(const std::vector<std::string_view>& texts, std::size_t from, std::size_t to);
    static std::string_view at(const std::string& chars, const std::vector<std::uint32_t>& ends, std::size_t i);

    std::size_t per_stretch_ = 1;
    std::vector<Stretch> stretches_;
};

}  // namespace vornelok::view::search
