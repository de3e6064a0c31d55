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
// Keeps ten copies among the "vornelok-*.db" files of the folder and removes the
// others, and every file proven broken (SQLite finds it no database or damaged, it holds no table
// or fewer pages than its header counts); never fails. A copy that cannot be judged now (held by
// another program, a journal beside it, not readable by this user) counts as a copy of a book.
// Copies without operations go before copies of a book, each kind oldest first, so a folder
// never holds fewer copies of a book after a prune than before it. A folder that cannot be listed
// is left as it is.
void prune(const std::filesystem::path& folder);
// A database file that lost its book, or holds none, is refused before anything is written
// into it or copied from it, so that nothing makes a new book in its place:
// - one whose tables are not those of a book at its schema version (another program's file, a
//   book without its operations: schema::foreign_shape) is refused wherever it lies, naming the
//   file, what is wrong and the newest backup;
// - one that holds nothing at all (no table: cut to 0 bytes by a crash, a full disk or a sync
//   tool) is handled as a missing one (refuse_missing).
// Anything else passes.
Status refuse_lost(const std::filesystem::path& database, const sqlite::Connection& db);
// A book missing from a folder a version of the program has run on (a marker or a backup is
// there) is lost, not new: it is refused, naming the newest backup (of a book when there is
// one), or the marker to delete for a new book. A backups folder that cannot be listed is
// refused with its own error, never taken for one without copies.
Status refuse_missing(const std::filesystem::path& database);

}  // namespace vornelok::store::backup
