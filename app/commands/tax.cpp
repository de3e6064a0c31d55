/*
 * Turns the year's record into JSON inside the `with_book` callback, so the answer holds its own
 * data afterwards.
 */
#include "app/commands/tax.hpp"

#include "core/view/tax.hpp"

namespace vornelok::commands::tax {

Result<Json> tax_year(state::AppState& state, std::int32_t year) {
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) -> Result<Json> {
        return Json(TRY(::vornelok::view::tax::tax_year(db, book, year, state::today(state))));
    });
}

}  // namespace vornelok::commands::tax
