// Result replies of the investments screen: one result row per broker account with stored
// operations and, for two or more, a row "Всего" over all of them (amounts of another currency
// than the rouble enter at the Bank of Russia rate of their day and are left out without one);
// the portfolio structure groups with their shares, and the structure's warnings as they are.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/invest/analytics/result.hpp"
#include "core/invest/analytics/structure.hpp"
#include "core/result.hpp"
#include "core/store/invest.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest_result {

struct ResultView {
    std::string label;
    std::string invested;
    std::string withdrawn;
    std::string value;
    std::string coupons;
    std::string dividends;
    std::string taxes;
    std::string fees;
    std::string price;
    std::string total;
    std::optional<double> total_pct;
    std::optional<double> xirr;
    std::optional<std::string> since;
    std::optional<std::string> day;  // of the value; none when the account has none

    bool operator==(const ResultView&) const = default;
};

ResultView view(const std::string& label, const invest::analytics::result::AccountResult& result,
                const std::optional<Date>& value_day);

// `accounts` in the order of `store::invest::accounts`; `today` is the day the values count.
Result<std::vector<ResultView>> results(const store::sqlite::Connection& db,
                                        const std::vector<store::invest::AccountState>& accounts, Date today);

void to_json(Json& out, const ResultView& v);

struct ShareView {
    std::string label;
    std::string value;
    double share = 0;
};

struct GroupView {
    std::string title;
    bool bonds = false;
    std::vector<ShareView> items;
};

struct StructureView {
    std::vector<GroupView> groups;  // only groups with at least one share
    std::vector<std::string> warnings;
};

Result<StructureView> structure(const std::vector<vornelok::invest::analytics::structure::Item>& items, Date today);

void to_json(Json& out, const ShareView& v);
void to_json(Json& out, const GroupView& v);

}  // namespace vornelok::view::invest_result
