// Registry storage: the registry tables as one JSON value of the legacy file's shape, the loader
// that rebuilds the in-memory registry from them, the one-time import of the legacy file, and
// the small shared writes and reads of accounts, aliases and labels. The database is the only
// source of truth; nothing here is cached between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/registry.hpp"
#include "core/result.hpp"
#include "core/store/rows.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::registry {

// The registry tables as one value: "owner" (null without an owner party), "parties",
// "accounts" (one object per contract) and "cards".
Result<nlohmann::json> to_json(const sqlite::Connection& db);
// The value with one more alias `pattern`: of the party labelled `label` (the owner too), or of a
// new party of that label; "справочник без сторон" or "сторона без псевдонимов" for a value not of
// `to_json`'s shape.
Status with_party_alias(nlohmann::json& value, const std::string& label, const std::string& pattern);
// The value with one more alias `pattern` of the contract `number` ("договора нет в справочнике").
Status with_contract_alias(nlohmann::json& value, const std::string& number, const std::string& pattern);
// The in-memory registry rebuilt from the tables.
Result<vornelok::registry::Registry> load(const sqlite::Connection& db);
// The start-up step: imports the legacy file once into empty tables and moves it aside to
// "registry.json.migrated", then loads the registry.
Result<vornelok::registry::Registry> ensure(const sqlite::Connection& db, const std::filesystem::path& legacy);
// True when the tables hold no contract, no party but the owner, no alias and no card.
Result<bool> is_empty(const sqlite::Connection& db);
// Replaces parties, contracts, aliases and cards by those of `value` in one transaction, after
// checking that the value builds a registry; accounts are inserted or updated, never deleted.
Status import_json(const sqlite::Connection& db, const nlohmann::json& value);
// Inserts the account row, or updates bank, name and archived of an existing folder (its kind
// and position stay).
Status upsert_account(const sqlite::Connection& db, std::string_view folder, std::string_view bank,
                      std::string_view name, std::string_view number, bool archived);

// An alias row: its id and its pattern.
struct AliasRow {
    std::int64_t id = 0;
    std::string pattern = {};
};
void to_json(nlohmann::ordered_json& out, const AliasRow& row);  // {"id", "pattern"}
// Alias rows by party id and by contract number, each list in id order, read in one pass: the
// table has no index by owner, so a query per owner would read every pattern again, and a pattern
// may be long. A row with a party is the party's even when it names a contract too; a row with
// neither is dropped.
struct AliasRows {
    std::map<std::int64_t, std::vector<AliasRow>> parties;
    std::map<std::string, std::vector<AliasRow>> contracts;
};
Result<AliasRows> alias_rows(const sqlite::Connection& db);

// Whose aliases to read: a party by id or a contract by number.
enum class AliasOf { party, contract };
using AliasKey = std::variant<std::int64_t, std::string>;
// The alias patterns in id order, as a JSON array of texts.
Result<nlohmann::json> aliases(const sqlite::Connection& db, AliasOf column, const AliasKey& key);
// Party labels (the owner's included) that are also account names, ascending.
Result<std::vector<std::string>> label_conflicts(const sqlite::Connection& db);

using Param = rows::Param;
using RowReader = std::function<Result<nlohmann::json>(const sqlite::Query&)>;
// Every row of `sql` mapped by `reader`; refuses a statement whose parameter count differs from
// the parameters given.
Result<std::vector<nlohmann::json>> query_json(const sqlite::Connection& db, std::string_view sql,
                                               const std::vector<Param>& params, const RowReader& reader);

// The folder part made from an account name: lower-cased, Cyrillic transliterated, every other
// character a separator, runs of separators collapsed, at most 100 bytes; "account" when nothing
// is left.
std::string slug(std::string_view name);

}  // namespace vornelok::store::registry
