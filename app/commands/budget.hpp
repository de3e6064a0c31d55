// The salary budget's commands: changing a parameter on a read-write connection of its own
// (after which the cached book is stale), and the pay periods and the distribution over the book.
#pragma once

#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"
#include "core/store/budget.hpp"

namespace vornelok::commands::budget {

Status budget_edit(state::AppState& state, const store::budget::BudgetEdit& edit);
Result<Json> pay_periods(state::AppState& state);
Result<Json> distribution(state::AppState& state);

}  // namespace vornelok::commands::budget
