// Transfers between a tracked account and an own account without statements (a party marked
// untracked), totalled per untracked label, so that they show apart from the truly missing pairs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"
#include "core/view/mark.hpp"

namespace vornelok::view::untracked {

struct UntrackedAccount {
    std::string label = {};
    std::string bank = {};  // "" when the book records none
    std::uint64_t count = 0;
    std::string in_rub = {};
    std::string out_rub = {};
};

struct Untracked {
    std::uint64_t count = 0;
    std::string in_rub = "0.00";
    std::string out_rub = "0.00";
    std::vector<UntrackedAccount> accounts = {};  // by turnover, largest first
};

// `ops` must be classified. Currencies met without a rate join `missing`; their operations still
// count. "число слишком велико" from an operation's rouble value.
Result<Untracked> untracked(const ledger::book::Book& book, const std::vector<ledger::book::Op>& ops,
                            std::set<std::string>& missing);

// A mark preview for an own account without statements, plus how many operations now counted as
// income or spending the label would turn into own transfers.
struct UntrackedPreview {
    mark::MarkPreview preview;
    std::uint64_t regroup = 0;
};

// Candidates shared by the chosen operations (ids the book lacks are ignored), the most shared
// first, a "текст" candidate after the others of its count.
std::vector<mark::MarkSuggestion> untracked_suggest(const ledger::book::Book& book, const std::vector<std::int64_t>& ids);
// The errors of `mark::preview_with_ids`; classifies a copy of the book as it stands.
Result<UntrackedPreview> untracked_preview(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                           std::string_view label, std::string_view pattern);

void to_json(Json& out, const UntrackedAccount& v);
void to_json(Json& out, const Untracked& v);
void to_json(Json& out, const UntrackedPreview& v);

}  // namespace vornelok::view::untracked
