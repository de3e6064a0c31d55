// Storing one parsed statement day by day. Every day that the new statement or the stored
// operations of its contract touch is compared as a multiset of operation fingerprints; the side
// that covers a day fully wins, and two full but different versions of one day refuse the whole
// statement. The fingerprint text is a stored key: manual categories and proposals refer to it.
#pragma once

#include <cstddef>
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

// `file_sha256` identifies the source (a repeated one means nothing is done); `file_path` is the
// filed PDF relative to the data directory, absent for statements that have no file.
Result<Stored> import_statement(const sqlite::Connection& db, const statement::Statement& statement,
                                const registry::Registry& registry, std::string_view file_sha256,
                                const std::optional<std::string>& file_path);

// The 64-digit lowercase hexadecimal SHA-256 of the operation's eight key fields.
std::string fingerprint(const statement::Operation& operation);

// The lowercase hexadecimal SHA-256 of a file's bytes.
Result<std::string> sha256_file(const std::filesystem::path& file);

std::string hex(std::span<const unsigned char> bytes);

// The statement's last covered day: its formation date when that lies before the period end.
Date covered_to(const statement::Statement& statement);

}  // namespace vornelok::store::import
