// The plan of one pay period: how much of one payout goes to each expense account and item, what
// stays on the income account as a buffer, what is left for savings and, once the payout has
// arrived, what was moved so far.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/budget.hpp"
#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::budget::plan {

enum class Kind { expense, item, buffer, savings, other };

struct Line {
    Kind kind = Kind::expense;
    std::string name;
    std::optional<std::string> account;
    std::optional<Mode> mode;
    std::optional<Decimal> amount;
    std::optional<Decimal> before;
    std::optional<Date> before_on;
    std::optional<Decimal> plan;
    std::optional<Decimal> fact;
};

struct Plan {
    std::optional<std::string> source;
    std::optional<Date> nominal;
    Date day;
    std::optional<Decimal> salary;
    bool salary_estimated = false;
    std::optional<std::string> income_account;
    std::optional<Decimal> income_before;
    Date before_day;
    std::optional<Date> fact_to;
    bool has_params = false;
    std::vector<Line> lines;
};

// The payout the plan is for: its source's label and nominal payday, when known.
struct Source {
    std::optional<std::string> label;
    std::optional<Date> nominal;
};

// The salary of the payout: received (with the folders it was paid to) or estimated (none).
struct Salary {
    Decimal amount;
    std::optional<std::vector<std::string>> accounts;
};

// The balance of an account at the end of `day` with that day; or, when its statements end
// before `day`, at the end of their last covered day with that day; absent when unknown.
Result<std::optional<std::pair<Decimal, Date>>> known_balance(const store::sqlite::Connection& db,
                                                              std::string_view account, Date day);

Result<Plan> plan(const store::sqlite::Connection& db, const ledger::book::Book& book, const Params& params,
                  const Source& source, Date start, const std::optional<Salary>& salary, std::optional<Date> end,
                  Date today);

}  // namespace vornelok::budget::plan
