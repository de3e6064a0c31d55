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
    // As the rule preview says it: what applying it would answer when it is refused (the save
    // check's "шаблон слишком сложный: {}", or the compiler's text).
    std::optional<std::string> refused = {};
};

// In id order. A proposal whose category is gone is left out. One whose pattern does not compile
// or would be refused is listed with an empty effect and the refusal: a bad row written by another
// program must not lock the user out of the directory.
Result<std::vector<ProposalView>> proposals(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                            bool reveal);

void to_json(Json& out, const ProposalView& v);

}  // namespace vornelok::view::proposals
