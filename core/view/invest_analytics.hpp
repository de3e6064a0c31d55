// Bond figures as the investment screens send them: the facts of one bond position, and for the
// overview the bond-portfolio summary with the coupons and principal expected by month and year.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/analytics/metrics.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest_analytics {

using vornelok::invest::analytics::metrics::Metrics;

struct BondFacts {
    std::optional<double> coupon_rate;
    std::optional<double> current_yield;
    std::optional<double> ytm;
    std::optional<double> ytc;
    std::optional<double> duration;
    std::optional<std::string> next_coupon;
    std::optional<std::string> next_coupon_amount;
    std::optional<std::string> call_date;  // only while it lies ahead
    std::string rating;
    std::string risk;
    bool floating = false;
    bool amortization = false;
    bool estimated = false;
    std::string coupons_year;
    std::string potential;
    std::string potential_net;
    Metrics metrics;  // what the facts were made from; not sent
};

struct Summary {
    std::string bonds_value;
    std::optional<double> ytm;
    std::optional<double> inflation;
    std::optional<double> key_rate;
    std::optional<std::string> macro_month;
    std::string coupons_year;
    std::string coupons_year_net;
    std::string potential;
    std::string potential_net;
    std::optional<std::string> horizon;
    bool estimated = false;
};

// Coupons and principal expected in one month ("2025-03") or one year ("2025").
struct MonthFlow {
    std::string month;
    std::string coupons;
    std::string principal;
};

struct FlowsBlock {
    std::optional<Summary> summary;  // none without bonds
    std::vector<MonthFlow> months;   // always 24, from today's month
    std::vector<MonthFlow> years;
};

// (position value, its metrics), one per bond position with facts.
using BondList = std::vector<std::pair<Decimal, Metrics>>;

// None when the bond has no stored reference data.
Result<std::optional<BondFacts>> bond_facts(const store::sqlite::Connection& db, const std::string& uid,
                                            const Decimal& quantity, const Decimal& price, const Decimal& nkd,
                                            const std::optional<Decimal>& average, Date today);

// Reads the latest key-rate month whether or not there are bonds; its failure is the answer.
Result<FlowsBlock> analytics(const store::sqlite::Connection& db, const BondList& bonds, Date today);

void to_json(Json& out, const BondFacts& v);
void to_json(Json& out, const Summary& v);
void to_json(Json& out, const MonthFlow& v);

}  // namespace vornelok::view::invest_analytics
