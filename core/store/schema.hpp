// Opening the database: read-write connections create the file when missing and migrate it
// forward, one committed migration at a time, to the schema this program knows; read-only
// connections never create or migrate anything. Both refuse a schema newer than ours, a file
// that is no book of ours or lost its book, and a book missing from a folder that held one
// (backup::refuse_lost, backup::refuse_missing). A held database is waited for out of the
// thread's budget (patience).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::schema {

// The highest `PRAGMA user_version` this program knows: the number of the last migration.
inline constexpr std::int64_t kVersion = 15;

// Which threads use a read-only connection: `one` spares SQLite's lock around every call, for a
// connection that stays on the thread that opened it (the book's read of 100,000 rows).
enum class Threads { any, one };

Result<sqlite::Connection> connect(const std::filesystem::path& database);
// Meets the journal of a writer that died inside its transaction by recovering first.
Result<sqlite::Connection> open_readonly(const std::filesystem::path& database, Threads threads = Threads::any);
// A read-only connection that waits out other writers and checks nothing: for copying or
// inspecting a database that may be newer than ours. Like `open_readonly` it recovers first
// from the journal of a writer that died inside its transaction.
Result<sqlite::Connection> open_reading(const std::filesystem::path& database, Threads threads = Threads::any);
// Opens an existing database once for writing, so that SQLite rolls back the journal a writer
// left when it died inside its transaction (a read-only connection cannot). Nothing of ours is
// written and nothing is migrated; a missing file stays missing.
Status recover(const std::filesystem::path& database);
Result<std::int64_t> schema_version(const sqlite::Connection& db);
// Why the tables of the database are not those of a book at its schema version; absent when they
// are. Before versions (0) a book holds some or all of its base tables, with their columns, and
// perhaps the tables of an earlier registry layout, and nothing else; at a version from 1 to ours
// it holds every table the migrations made by then, each with at least their columns. A newer
// schema is left to its own refusal.
Result<std::optional<std::string>> foreign_shape(const sqlite::Connection& db);

}  // namespace vornelok::store::schema
