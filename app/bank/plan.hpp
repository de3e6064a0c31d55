// The statement plan of one web bank: for every contract of the bank that has a stored statement,
// one statement from the last day the stored statements cover up to today. The bank's own number
// of the account is read again from the newest stored PDF each time; nothing is cached or written.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bank/bank.hpp"
#include "core/date.hpp"
#include "core/registry.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::bank::plan {

struct Job {
    std::string account;  // the ledger account's folder
    std::string name;     // its display name
    std::string id;       // the bank's number of the account; only the page script sees it
    std::string from;     // "%Y-%m-%d"
    std::string to;
};

// {"account", "name", "from", "to"}: the bank's number stays inside the application.
nlohmann::ordered_json to_json(const Job& job);

struct Plan {
    std::vector<Job> jobs;
    std::vector<std::string> skipped;  // one text per contract that cannot be fetched
};

// The newest statement of every contract of the bank, by account folder.
struct Latest {
    std::string contract;
    std::string account;
    std::string covered_to;
    std::optional<std::string> file_path;  // below the data directory
};

Result<std::vector<Latest>> latest(const store::sqlite::Connection& db, std::string_view bank);

// The bank's number of the account as the stored statement prints it («Номер договора»).
Result<std::optional<std::string>> bank_id(const std::filesystem::path& stored);

Result<Plan> plan(const store::sqlite::Connection& db, const registry::Registry& registry, std::string_view bank,
                  Date today);

// The bank's numbers of every account the ledger already has statements of, archived or not.
Result<std::set<std::string>> known_ids(const store::sqlite::Connection& db, std::string_view bank);

}  // namespace vornelok::bank::plan

namespace vornelok::bank {

// The plan of the bank today, on a read-only connection of its own.
Result<plan::Plan> load_plan(const Bank& bank, Date today);

}  // namespace vornelok::bank
