// The broker commands: storing or removing the broker token, the synchronisation that brings the
// broker tables up to date and posts the broker operations into the ledger, the investments
// screen and one bond's detail.
#pragma once

#include <optional>
#include <string>

#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::invest {

// The summary "счетов {}, новых операций {}, позиций {}, облигаций {}". Without a token it fails
// before any database is opened; once the database is reached the book cache is cleared, also
// after a failure, since a posting may have replaced some accounts before it stopped.
Result<std::string> invest_sync(state::AppState& state);
// Stores the token when given, removes it otherwise.
Status invest_token(const state::AppState& state, const std::optional<std::string>& token);
// The keychain is read before the book lock; only whether a token is stored is kept.
Result<Json> invest(state::AppState& state);
// No book and no lock: a read-only connection of its own.
Result<Json> invest_bond(state::AppState& state, const std::string& uid);

}  // namespace vornelok::commands::invest
