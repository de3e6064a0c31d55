// Storing one parsed statement day by day. Every day of the statement's period that the new
// statement or the stored operations of its contract touch is compared as a multiset of operation
// fingerprints; the side that covers a day fully wins, and two full but different versions of one
// day refuse the whole statement. Operations outside the period (processed after it) are added
// once and never taken as evidence. The fingerprint text is a stored key: manual categories and
// proposals refer to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/registry.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::import {

struct Stored {
    enum class Status { stored, known, conflict };

    std::vector<Date> conflicts;  // ascending; only with Status::conflict
    std::size_t kept = 0;         // days on which stored full data won over new partial data
    std::size_t replaced = 0;     // stored operations deleted
    std::size_t added = 0;        // operations inserted
    std::optional<Date> snapshot; // day of the balance snapshot written from the statement
    Status status = Status::stored;
};

// A stored operation of the contract as the day comparison sees it.
struct StoredOp {
    std::int64_t id = 0;
    Date day;           // its booking day
    Date date;          // its operation date
    std::string fp;
    bool full = false;  // its statement covers its day fully
};

// A stored statement of the contract: period start, last covered day, formation date.
struct Span {
    Date from;
    Date covered;
    std::optional<Date> created;
};

// What storing a statement does, decided before anything is written.
struct Plan {
    std::vector<std::size_t> inserted;  // the statement's operations: days ascending, statement order within a day
    std::vector<std::int64_t> deleted;  // stored ids, days ascending
    std::vector<Date> conflicts;        // ascending
    std::size_t kept = 0;
};

// The day-by-day decision (the rule is written beside it). `prints` are the fingerprints of the
// statement's operations; `stored` the stored operations of its contract on the days it touches,
// ascending by id; `spans` the stored statements of the contract that overlap those days.
Plan plan(const statement::Statement& statement, std::span<const std::string> prints, std::span<const StoredOp> stored,
          std::span<const Span> spans);

// `file_sha256` identifies the source (a repeated one means nothing is done); `file_path` is the
// filed PDF relative to the data directory, absent for statements that have no file.
Result<Stored> import_statement(const sqlite::Connection& db, const statement::Statement& statement,
                                const vornelok::registry::Registry& registry, std::string_view file_sha256,
                                const std::optional<std::string>& file_path);
// The same inside the caller's write transaction, as a savepoint: a failure undoes only its own
// writes, and what it stores commits with the caller's other changes or not at all.
Result<Stored> import_within(const sqlite::Connection& db, const statement::Statement& statement,
                             const vornelok::registry::Registry& registry, std::string_view file_sha256,
                             const std::optional<std::string>& file_path);

// The 64-digit lowercase hexadecimal SHA-256 of the operation's eight key fields.
std::string fingerprint(const statement::Operation& operation);

// The lowercase hexadecimal SHA-256 of a file's bytes.
Result<std::string> sha256_file(const std::filesystem::path& file);

std::string hex(std::span<const unsigned char> bytes);

// The statement's last covered day: its formation date when that lies before the period end.
Date covered_to(const statement::Statement& statement);

}  // namespace vornelok::store::import
