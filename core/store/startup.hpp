// Start-up preparation of the data: the backup before a new version, the read-write connection
// with its migrations and the one-time import of the legacy registry file. Starts are serialised
// between processes and threads by an exclusive lock on the database's folder, so the first one
// migrates and the others wait and find the work done: one backup, one version marker.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::store::startup {

// The first failure ends the preparation; a failed backup also holds the database's migrations
// for the rest of the process (hold_migrations); a start that waits longer than the busy timeout for
// another one answers "база: database is locked".
Status prepare(const std::filesystem::path& database, const std::filesystem::path& legacy_registry,
               std::string_view version);

// After a start whose backup of `database` failed, no read-write connection of this process
// migrates it: an existing database below the current schema is refused with
// "база не подготовлена: {reason}" (a missing or current one opens as usual). The next start of
// the program tries again.
void hold_migrations(const std::filesystem::path& database, std::string reason);
// The refusal of a held database; nothing for any other.
Status may_migrate(const std::filesystem::path& database);

}  // namespace vornelok::store::startup
