// The pending category proposals of the outside program, each with what applying it would change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/category_effect.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::proposals {

struct ProposalView {
    std::int64_t id = 0;
    std::string created = {};
    std::int64_t category_id = 0;
    std::string category = {};
    std::optional<std::string> pattern = {};  // none for a proposal about one operation
    std::string note = {};
    std::uint64_t affected = 0;
    std::vector<category_effect::CategoryChange> changes = {};
    std::uint64_t manual = 0;
    bool missing = false;  // names one operation that the book no longer holds
    // As the rule preview says them: the book would set the proposed rule aside once applied (its
    // warning), or these other rules.
    std::optional<std::string> set_aside = {};
    std::vector<std::string> others_set_aside = {};
};

// In id order. A proposal whose category is gone is left out. One whose pattern does not compile
// or runs away is listed with an empty effect: a bad row written by another program must not
// lock the user out of the directory (applying it still fails with the compiler's text).
Result<std::vector<ProposalView>> proposals(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                            bool reveal);

void to_json(Json& out, const ProposalView& v);

}  // namespace vornelok::view::proposals
