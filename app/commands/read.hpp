// The read commands of the screens: each opens its own read-only connection, through the cached
// book where the view needs one, reads its dates only once the book is at hand, and answers the
// view's record. The anonymised-display flag is read where each command needs it, never cached.
#pragma once

#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "core/result.hpp"
#include "core/view/accounts.hpp"
#include "core/view/analytics.hpp"
#include "core/view/completeness.hpp"
#include "core/view/operations.hpp"
#include "core/view/overview.hpp"

namespace vornelok::commands::read {

Result<view::overview::Overview> overview(state::AppState& state, std::string_view start, std::string_view end);
Result<view::completeness::Completeness> completeness(state::AppState& state);
Result<view::operations::OpsPage> operations(state::AppState& state, const view::operations::OpsQuery& query);
Result<view::analytics::Analytics> analytics(state::AppState& state, std::string_view start, std::string_view end);
// Reads the database without the book.
Result<std::vector<view::accounts::Point>> history(std::string_view account, std::string_view from, std::string_view to);

}  // namespace vornelok::commands::read
