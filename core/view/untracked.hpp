// Transfers between a tracked account and an own account without statements (a party marked
// untracked), totalled per untracked label, so that they show apart from the truly missing pairs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/view/json.hpp"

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
// count.
Untracked untracked(const ledger::book::Book& book, const std::vector<ledger::book::Op>& ops,
                    std::set<std::string>& missing);

void to_json(Json& out, const UntrackedAccount& v);
void to_json(Json& out, const Untracked& v);

}  // namespace vornelok::view::untracked
