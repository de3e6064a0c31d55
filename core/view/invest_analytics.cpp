/*
 * Computes the facts of a single bond from its stored info, coupons and events, and sums the
 * expected flows of a whole list of bonds. bond_facts returns display texts together with the raw
 * metrics; the caller pairs those metrics with a value and hands the list to analytics, which
 * builds the summary and the sums by month and by year. Amounts are added as they stand, so values
 * and metrics must be in one currency beforehand.
 */
#include "core/view/invest_analytics.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "core/cbr/macros.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/store.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/view.hpp"

namespace vornelok::view::invest_analytics {
namespace {

namespace metrics = invest::analytics::metrics;
namespace number = invest::analytics::number;
using invest::analytics::flows::Kind;

constexpr int kMonths = 24;
// 87 with two decimal places, that is 0.87.
const Decimal kAfterTax = *Decimal::from_parts(87, 2);  // what a flat 13 % tax leaves

struct Sums {
    Decimal coupons;
    Decimal principal;
};

// Amortization and redemption both count as principal; only coupons are kept apart.
Status add_flow(Sums& sums, Kind kind, const Decimal& amount) {
    Decimal& sum = kind == Kind::coupon ? sums.coupons : sums.principal;
    sum = TRY(number::add(sum, amount));
    return {};
}

MonthFlow flow_view(std::string label, const Sums& sums) {
    return MonthFlow{std::move(label), money(sums.coupons), money(sums.principal)};
}

// Called only for a non-empty list. The macro month is optional, and without it inflation, key
// rate and macro month stay empty.
Result<Summary> summary(const BondList& bonds, const std::optional<cbr::macros::Month>& month, Date today) {
    Summary s;
    Decimal value, coupons_year, potential, potential_net;
    std::optional<Date> horizon;
    for (const auto& [v, m] : bonds) {
        value = TRY(number::add(value, v));
        coupons_year = TRY(number::add(coupons_year, m.coupons_year));
        potential = TRY(number::add(potential, m.potential));
        potential_net = TRY(number::add(potential_net, m.potential_net));
        // The horizon is the latest flow date over all bonds. The flows need not be sorted, and
        // with no flows at all it stays empty.
        for (const auto& f : m.flows) horizon = std::max(horizon.value_or(f.date), f.date);
        // A single bond with estimated figures marks the whole summary as estimated.
        s.estimated = s.estimated || m.estimated;
    }
    s.bonds_value = money(value);
    s.ytm = metrics::portfolio_ytm(bonds, today);
    if (month) {
        s.inflation = number::to_double(month->inflation);
        s.key_rate = number::to_double(month->key_rate);
        s.macro_month = month->month;
    }
    s.coupons_year = money(coupons_year);
    // The tax is taken from the total and then rounded to two places: 12345.67 × 0.87 = 10740.7329
    // becomes 10740.73. The net potential below is not derived this way, but is a sum of figures
    // already net for each bond.
    s.coupons_year_net = money(TRY(number::mul(coupons_year, kAfterTax)).round_dp(2));
    s.potential = money(potential);
    s.potential_net = money(potential_net);
    s.horizon = horizon.transform([](Date day) { return store::iso(day); });
    return s;
}

}  // namespace

Result<std::optional<BondFacts>> bond_facts(const store::sqlite::Connection& db, const std::string& uid,
                                            const Decimal& quantity, const Decimal& price, const Decimal& nkd,
                                            const std::optional<Decimal>& average, Date today) {
    auto info = TRY(store::invest_bonds::info(db, uid));
    // Missing info is not an error: the caller gets an empty result and shows the position without
    // bond facts.
    if (!info) return std::nullopt;
    // Read before the position is made: a refused event then leaves nothing half-built.
    auto coupons = TRY(store::invest_bonds::coupons(db, uid));
    auto events = TRY(store::invest_bonds::events(db, uid));
    metrics::BondPosition position{
        .info = *info,
        .coupons = std::move(coupons),
        .events = std::move(events),
        .quantity = quantity,
        .price = price,
        .nkd = nkd,
        .average = average,
    };
    Metrics m = TRY(metrics::holding(position, today));
    // The next coupon amount is given only together with its date, so a bond without a next coupon
    // shows null and not a zero amount. A call date counts only while it lies after today; one
    // that falls on today is already dropped. The raw metrics go along for the portfolio sums.
    BondFacts facts{
        .coupon_rate = m.coupon_rate,
        .current_yield = m.current_yield,
        .ytm = m.ytm,
        .ytc = m.ytc,
        .duration = m.duration,
        .next_coupon = m.next_coupon.transform([](Date day) { return store::iso(day); }),
        .next_coupon_amount = m.next_coupon ? std::optional(money(m.next_coupon_amount)) : std::nullopt,
        .call_date = info->call_date && *info->call_date > today ? std::optional(store::iso(*info->call_date))
                                                                   : std::nullopt,
        .rating = info->rating,
        .risk = info->risk,
        .floating = info->floating,
        .amortization = info->amortization,
        .estimated = m.estimated,
        .coupons_year = money(m.coupons_year),
        .potential = money(m.potential),
        .potential_net = money(m.potential_net),
        .metrics = m,
    };
    return facts;
}

// With an empty list the summary is absent and the years are empty, but all 24 months are still
// returned with zero sums.
Result<FlowsBlock> analytics(const store::sqlite::Connection& db, const BondList& bonds, Date today) {
    auto month = TRY(cbr::macros::latest(db));
    FlowsBlock block;
    if (!bonds.empty()) block.summary = TRY(summary(bonds, month, today));

    using namespace std::chrono;
    year_month first = today.year() / today.month();
    std::map<std::string, Sums> months;
    // Creates every month up front, so months without flows appear as zeros. The current month is
    // the first: from March 2025, the last one, i = 23, is February 2027.
    for (int i = 0; i < kMonths; ++i) months[date::month((first + std::chrono::months(i)) / 1)];
    std::map<int, Sums> years;
    for (const auto& [v, m] : bonds)
        for (const auto& f : m.flows) {
            // Uses find and not operator[], which would add months outside the window. A later
            // flow is skipped here but still counts in its year below.
            if (auto it = months.find(date::month(f.date)); it != months.end()) TRY(add_flow(it->second, f.kind, f.amount));
            // Years appear on demand, so a year without flows is missing from the list, and there
            // is no upper limit. The integer key keeps them in order.
            TRY(add_flow(years[static_cast<int>(f.date.year())], f.kind, f.amount));
        }
    for (const auto& [label, sums] : months) block.months.push_back(flow_view(label, sums));
    for (const auto& [y, sums] : years) block.years.push_back(flow_view(std::to_string(y), sums));
    return block;
}

// The raw metrics are left out of the reply; they serve only the sums in the program.
void to_json(Json& out, const BondFacts& v) {
    out = {
        {"coupon_rate", nullable(v.coupon_rate)},
        {"current_yield", nullable(v.current_yield)},
        {"ytm", nullable(v.ytm)},
        {"ytc", nullable(v.ytc)},
        {"duration", nullable(v.duration)},
        {"next_coupon", nullable(v.next_coupon)},
        {"next_coupon_amount", nullable(v.next_coupon_amount)},
        {"call_date", nullable(v.call_date)},
        {"rating", v.rating},
        {"risk", v.risk},
        {"floating", v.floating},
        {"amortization", v.amortization},
        {"estimated", v.estimated},
        {"coupons_year", v.coupons_year},
        {"potential", v.potential},
        {"potential_net", v.potential_net},
    };
}

void to_json(Json& out, const Summary& v) {
    out = {
        {"bonds_value", v.bonds_value},
        {"ytm", nullable(v.ytm)},
        {"inflation", nullable(v.inflation)},
        {"key_rate", nullable(v.key_rate)},
        {"macro_month", nullable(v.macro_month)},
        {"coupons_year", v.coupons_year},
        {"coupons_year_net", v.coupons_year_net},
        {"potential", v.potential},
        {"potential_net", v.potential_net},
        {"horizon", nullable(v.horizon)},
        {"estimated", v.estimated},
    };
}

// Used for the yearly list too, where "month" holds just the year, such as "2027".
void to_json(Json& out, const MonthFlow& v) {
    out = {{"month", v.month}, {"coupons", v.coupons}, {"principal", v.principal}};
}

}  // namespace vornelok::view::invest_analytics
