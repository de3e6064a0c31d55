// Start-up preparation of the data: the backup before a new version, the read-write connection
// with its migrations and the one-time import of the legacy registry file. Starts are serialised
// between processes and threads by an exclusive lock on the database's folder, so the first one
// migrates and the others wait and find the work done: one backup, one version marker.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::store::startup {

// The first failure ends the preparation; a start that waits longer than the busy timeout for
// another one answers "база: database is locked".
Status prepare(const std::filesystem::path& database, const std::filesystem::path& legacy_registry,
               std::string_view version);

}  // namespace vornelok::store::startup
