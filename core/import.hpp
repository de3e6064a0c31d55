// The import pipeline: one statement PDF waiting in the inbox is parsed, checked against its own
// totals, matched to its account, checked against the currency its account number codes, stored
// day by day and filed under its account. Any error leaves the file where it is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/registry.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::import {

enum class Placement { in_place, inbox_removed, moved };

struct Outcome {
    std::string file;     // last component of the imported path
    std::string account;  // display name of the account
    std::string path;     // where the PDF lies, relative to the statements folder
    std::size_t added = 0;
    std::size_t replaced = 0;
    std::size_t kept = 0;
    std::optional<Date> snapshot;
    bool known = false;  // the file's SHA-256 was already recorded; nothing was stored
    Placement placement = Placement::moved;
};

// A statement whose contract the registry does not know, described for the interface.
struct UnknownContract {
    std::string bank;
    std::string bank_name;
    std::string tail;
    std::string kind;
    std::string currency;
    std::string period_from;
    std::string period_to;
};

Result<Outcome> import_file(const std::filesystem::path& file, const registry::Registry& registry,
                            const store::sqlite::Connection& db);

// Files the statement's contract in the registry; runs inside the import's write transaction.
using FileContract = std::function<Status(const store::sqlite::Connection& db)>;

// Imports the file's `statement` (read by `read_statement`) in one write transaction that first
// runs `file_contract`: the contract stays only when the statement is stored, and any failure
// leaves the registry as it was and the file where it is.
Result<Outcome> adopt_file(const std::filesystem::path& file, const statement::Statement& statement,
                           const store::sqlite::Connection& db, const FileContract& file_contract);

// The statement in the file ("не разобран ({})").
Result<statement::Statement> read_statement(const std::filesystem::path& file);

std::optional<UnknownContract> unknown_contract(const std::filesystem::path& file, const registry::Registry& registry);

// (bank code, contract number) of the statement in the file.
Result<std::pair<std::string, std::string>> contract_of(const std::filesystem::path& file);

// Where the statement's PDF is filed; absent when the registry has no account for its contract.
std::optional<std::filesystem::path> target(const statement::Statement& statement, const registry::Registry& registry);

std::string account_name(const statement::Statement& statement, const registry::Registry& registry);

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The path without the leading components of `base` when it begins with them.
std::string rel(const std::filesystem::path& path, const std::filesystem::path& base);

// The refusal of a statement whose full days differ from the stored ones (the first ten days).
std::string conflict_message(const std::vector<Date>& days);

// The last four characters of the text.
std::string tail(std::string_view text);

}  // namespace vornelok::import
