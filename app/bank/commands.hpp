// The bank commands: the supported web banks with their window state and plan, opening and
// closing a bank window, the bank's accounts the ledger lacks, and the fetches that run the
// statement script in the logged-in window and import every statement through the inbox like
// a dropped file. A statement that did not arrive is a reply with `ok` false, never lost silently.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bank/accounts.hpp"
#include "app/bank/bank.hpp"
#include "app/bank/plan.hpp"
#include "app/bank/window.hpp"
#include "app/commands/import.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::bank {

using commands::import::ImportReply;

// One entry of the `banks` answer: {"id", "title", "state", "jobs", "skipped"}.
struct BankView {
    std::string id;
    std::string title;
    std::string state;
    plan::Plan plan;
};

nlohmann::ordered_json to_json(const BankView& view);

// The bank windows of the running program; a program without windows has none open.
Windows& windows(state::AppState& state);

Result<std::vector<BankView>> banks(state::AppState& state);
Status bank_open(state::AppState& state, std::string_view id);
Status bank_close(state::AppState& state, std::string_view id);
Result<std::vector<accounts::BankAccount>> bank_accounts(state::AppState& state, std::string_view id);
Result<std::vector<ImportReply>> bank_fetch(state::AppState& state, std::string_view id);
Result<ImportReply> bank_fetch_gap(state::AppState& state, std::string_view id, std::string_view account,
                                   std::string_view from, std::string_view to);
Result<ImportReply> bank_fetch_account(state::AppState& state, std::string_view id,
                                       const accounts::BankAccount& account, std::string_view from);

// Runs the statement script for the jobs in the bank's window and imports what arrives: one reply
// per job, in job order, whatever the run's outcome.
Result<std::vector<ImportReply>> fetch_jobs(state::AppState& state, const Bank& bank, std::span<const plan::Job> jobs);

}  // namespace vornelok::bank
