/*
 * Runs the budget commands for the date the state gives as today: the edit writes through
 * `store::budget::apply`, while the two reads compute a view inside `with_book` and return it as
 * JSON, passing on a failure of the view.
 */
#include "app/commands/budget.hpp"

#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/distribution.hpp"
#include "core/view/pay_periods.hpp"

namespace vornelok::commands::budget {

Status budget_edit(state::AppState& state, const store::budget::BudgetEdit& edit) {
    auto db = TRY(store::schema::connect(paths::database()));
    TRY(store::budget::apply(db, edit, state::today(state)));
    // Reached only after `apply` succeeded; a failed connection or edit returns earlier and leaves
    // the cached book in place.
    state.invalidate();
    return {};
}

Result<Json> pay_periods(state::AppState& state) {
    Date today = state::today(state);
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) -> Result<Json> {
        return view::pay_periods::to_json(TRY(view::pay_periods::pay_periods(db, book, today)));
    });
}

Result<Json> distribution(state::AppState& state) {
    Date today = state::today(state);
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) -> Result<Json> {
        return view::distribution::to_json(TRY(view::distribution::distribution(db, book, today)));
    });
}

}  // namespace vornelok::commands::budget
