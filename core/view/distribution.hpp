// The distribution view: how the next payout should be spread over the accounts and items, how
// the running pay period goes, the plans of the payouts of the last half year and the parameters
// in force. Money as money texts, dates as "%Y-%m-%d", absent values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/budget/plan.hpp"
#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::view::distribution {

using Text = std::optional<std::string>;

struct LineView {
    std::string kind;
    std::string name;
    Text account;
    Text mode;
    Text amount;
    Text before;
    Text before_on;
    Text plan;
    Text fact;
    Text after;
    Text status;
    Text remaining;
};

struct PlanView {
    Text source;
    Text nominal;
    std::string day;
    Text salary;
    bool salary_estimated = false;
    Text income_account;
    Text income_before;
    std::string before_day;
    Text available;
    Text fact_to;
    bool has_params = false;
    std::vector<LineView> lines;
};

struct AccountParamView {
    std::string account;
    std::string name;
    std::string currency;
    std::string role;
    Text mode;
    Text amount;
    std::string payouts;
    Text since;
};

struct ItemView {
    std::string name;
    std::string amount;
    std::string payout;
    Text account;
    std::string since;
};

struct SourceView {
    std::int64_t party = 0;
    std::string label;
    std::vector<std::uint8_t> days;
};

struct Distribution {
    std::string today;
    std::optional<PlanView> current;
    PlanView next;
    std::vector<PlanView> payouts;
    std::vector<AccountParamView> accounts;
    std::vector<ItemView> items;
    std::vector<SourceView> sources;
};

Result<Distribution> distribution(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today);
PlanView plan_view(const budget::plan::Plan& plan);
LineView line_view(const budget::plan::Line& line, bool running);

nlohmann::ordered_json to_json(const Distribution& view);

}  // namespace vornelok::view::distribution
