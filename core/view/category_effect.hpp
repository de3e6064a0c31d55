// What a category change would do before it is stored: a new rule for a category, or the hand
// choice of one operation's category. Only the operations that match the change and those that
// could be their other leg (same currency and absolute amount) are classified, twice: as the book
// stands and with the change, so that transfer pairing sees both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/proposal.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::category_effect {

struct CategoryChange {
    std::string date = {};
    std::string account_name = {};  // the folder when the book has no name for the account
    std::string amount = {};        // plain decimal with the amount's two fractional digits
    std::string currency = {};
    std::string description = {};   // the statement text when revealed, else the processed text
    std::string from = {};          // the current category, or the flow word without one
};

struct CategoryEffect {
    std::uint64_t affected = 0;
    std::vector<CategoryChange> changes = {};  // the five newest by operation date
    std::uint64_t manual = 0;                  // reached, but a hand choice keeps them where they are
};

using Target = store::proposal::Target;
// (the operation as classified now, the same as classified with the change)
using Pair = std::pair<ledger::book::Op, ledger::book::Op>;

// A rule typed by the user: "пустое правило" for a blank one, then as `category_effect`.
Result<CategoryEffect> rule_preview(const ledger::book::Book& book, std::string_view pattern, std::int64_t category,
                                    bool reveal);
// "категории нет в справочнике" for an unknown category; the errors of `effect` unchanged.
Result<CategoryEffect> category_effect(const ledger::book::Book& book, std::int64_t category, const Target& target,
                                       bool reveal);
// The matching operations in book order. A rule is judged as the book would judge its rules with
// it stored, and put to the save check on that (what saving it would answer: "шаблон слишком
// сложный: {}").
Result<std::vector<Pair>> effect(const ledger::book::Book& book, std::int64_t category, const Target& target);

void to_json(Json& out, const CategoryChange& v);
void to_json(Json& out, const CategoryEffect& v);

}  // namespace vornelok::view::category_effect
