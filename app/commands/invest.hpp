// The broker commands: the investments screen and one bond's detail.
#pragma once

#include <string>

#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::invest {

// The keychain is read before the book lock; only whether a token is stored is kept.
Result<Json> invest(state::AppState& state);
// No book and no lock: a read-only connection of its own.
Result<Json> invest_bond(state::AppState& state, const std::string& uid);

}  // namespace vornelok::commands::invest
