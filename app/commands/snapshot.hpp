// The balances the user enters by hand (balance snapshots): listed on a read-only connection,
// written and deleted on a read-write connection of their own, after which the cached book is
// stale. Amounts arrive as the text the user typed and are read by `typed_amount`.
#pragma once

#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "core/result.hpp"
#include "core/view/snapshots.hpp"

namespace vornelok::commands::snapshot {

// The balances entered for the account, newest first; reads the database without the book.
Result<std::vector<view::snapshots::SnapshotView>> snapshots(std::string_view account);

Status set_snapshot(state::AppState& state, std::string_view account, std::string_view day,
                    std::string_view amount, std::string_view note);
Status delete_snapshot(state::AppState& state, std::string_view account, std::string_view day);

}  // namespace vornelok::commands::snapshot
