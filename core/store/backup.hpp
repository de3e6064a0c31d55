// Copies of the database made before a new program version first touches it (and while the
// schema has not reached the current version), and the version marker "app-version" beside the
// database that remembers which version last ran on this data. Backups are compacted SQLite
// files "backups/vornelok-<label>-<%Y%m%d-%H%M%S>.db"; only the ten newest are kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::backup {

// The backup made, if any; then the marker moves to `version` (only after the copy succeeded).
// Without a book in the folder nothing is marked: the marker says a book was made here, so the
// start marks once it has made one (`mark_version`), and a start cut short before that leaves the
// folder as fresh as it found it.
Result<std::optional<std::filesystem::path>> before_start(const std::filesystem::path& database,
                                                          std::string_view version);
// The marker moves to `version`, unless it says that already (after trimming).
Status mark_version(const std::filesystem::path& database, std::string_view version);
// The trimmed marker text; absent when it cannot be read or is blank.
std::optional<std::string> last_version(const std::filesystem::path& database);
// A new copy labelled `label` in the backups folder, then pruning; absent without a database. A
// copy of the same label made within the same second gets "-2", "-3", … after its time.
Result<std::optional<std::filesystem::path>> backup(const std::filesystem::path& database, std::string_view label);
// A consistent, compacted copy of the database at `destination`, which must not exist yet. A
// copy that fails removes what it wrote.
Status copy_to(const std::filesystem::path& database, const std::filesystem::path& destination);
// Keeps ten complete copies among the "vornelok-*.db" files of the folder (each opens as a
// database of our schema with all its pages) and removes the others; never fails. Copies without
// operations go before copies of a book, each kind oldest first, so a folder never holds fewer
// copies of a book after a prune than before it.
void prune(const std::filesystem::path& folder);
// A database that holds nothing at all (no table: cut to 0 bytes by a crash, a full disk or a
// sync tool) in a folder a version of the program has run on (a marker or a backup is there) is
// a lost book, not a new one: it is refused, naming the newest backup (of a book when there is
// one), so that nothing makes a new book in its place or a copy of it. Anything else passes.
Status refuse_emptied(const std::filesystem::path& database, const sqlite::Connection& db);

}  // namespace vornelok::store::backup
