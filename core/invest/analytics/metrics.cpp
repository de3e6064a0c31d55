/*
 * Turns one bond position into its yields, duration and remaining income, and a set of positions
 * into one portfolio yield. holding() takes the flows of a single bond, solves the yields on them
 * against the dirty price, then scales each flow by the quantity for the money sums. The scaled
 * flows are kept in Metrics, and portfolio_ytm() later reads them from there. Checked decimal
 * steps return early through TRY when an amount overflows.
 */
#include "core/invest/analytics/metrics.hpp"

#include <chrono>
#include <cmath>

#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/xirr.hpp"

namespace vornelok::invest::analytics::metrics {
namespace {

using flows::Flow;
using flows::Kind;

constexpr double kPercent = 100.0;
constexpr double kYearDays = 365.0;
constexpr int kHorizonDays = 365;
const Decimal kTaxRate = *Decimal::from_parts(13, 2);

// The latest fixed coupon paid by today, else the earliest fixed one to come.
std::optional<Decimal> reference_coupon(const std::vector<bond::Coupon>& coupons, Date today) {
    // Walking backwards finds the latest match only because the coupons are sorted by ascending
    // day. A zero pay means the coupon is not fixed yet, so it is passed over.
    for (auto it = coupons.rbegin(); it != coupons.rend(); ++it)
        if (!it->pay.is_zero() && it->day <= today) return it->pay;
    for (const auto& c : coupons)
        if (!c.pay.is_zero() && c.day > today) return c.pay;
    return std::nullopt;
}

std::optional<double> duration(const std::vector<Flow>& flows, double ytm, Date today) {
    double weighted = 0, total = 0;
    for (const auto& f : flows) {
        double amount = number::as_double(f.amount);
        if (f.date <= today || !(amount > 0.0)) continue;
        double t = static_cast<double>((std::chrono::sys_days(f.date) - std::chrono::sys_days(today)).count()) / kYearDays;
        double pv = amount / std::pow(1 + ytm / kPercent, t);
        weighted += t * pv;
        total += pv;
    }
    if (!(total > 0)) return std::nullopt;
    return weighted / total;
}

}  // namespace

std::optional<double> yield_of(const Decimal& price, const std::vector<Flow>& flows, Date today) {
    if (flows.empty() || price.is_zero() || price.is_negative()) return std::nullopt;
    std::vector<xirr::Flow> cash{{today, -number::as_double(price)}};
    for (const auto& f : flows) cash.emplace_back(f.date, number::as_double(f.amount));
    return xirr::percent(cash);
}

Result<Metrics> holding(const BondPosition& p, Date today) {
    const Decimal& q = p.quantity;
    Metrics m;
    std::vector<Flow> per_bond = TRY(flows::future(p.info, p.coupons, p.events, today, false));
    Decimal dirty = TRY(number::add(p.price, p.nkd));
    m.ytm = yield_of(dirty, per_bond, today);
    // A call date that has passed, or is today, gives no yield to call.
    if (p.info.call_date && *p.info.call_date > today)
        m.ytc = yield_of(dirty, TRY(flows::future(p.info, p.coupons, p.events, today, true)), today);
    if (auto coupon = reference_coupon(p.coupons, today)) {
        // A negative coupon count is taken as zero, which makes the annual coupon and both rates
        // zero.
        Decimal annual = TRY(number::mul(*coupon, Decimal(std::max<std::int64_t>(p.info.coupons_per_year, 0))));
        if (p.info.nominal) m.coupon_rate = number::percent(annual, *p.info.nominal);
        m.current_yield = number::percent(annual, p.price);
    }
    if (m.ytm) m.duration = duration(per_bond, *m.ytm, today);

    Date horizon{std::chrono::sys_days(today) + std::chrono::days(kHorizonDays)};
    Decimal coupons_left, principal_left;
    for (const auto& f : per_bond) {
        Decimal amount = TRY(number::mul(f.amount, q));
        if (f.kind == Kind::coupon) {
            coupons_left = TRY(number::add(coupons_left, amount));
            if (f.date <= horizon) m.coupons_year = TRY(number::add(m.coupons_year, amount));
            // Takes the first coupon in list order, so it depends on the flows being in date
            // order.
            if (!m.next_coupon) {
                m.next_coupon = f.date;
                m.next_coupon_amount = amount;
            }
        } else {
            principal_left = TRY(number::add(principal_left, amount));
        }
        m.estimated = m.estimated || f.estimated;
        m.flows.push_back(Flow{amount, f.date, f.kind, f.estimated});
    }
    Decimal potential = TRY(number::sub(TRY(number::add(coupons_left, principal_left)), TRY(number::mul(dirty, q))));
    m.potential = potential.round_dp(2);
    Decimal cost = TRY(number::mul(p.average.value_or(p.price), q));
    // A loss on the principal is cut to zero, so it does not lower the tax on coupons. With 100 of
    // coupons, 1000 of principal, an average of 900 and a dirty price of 960, the potential is
    // 140, the tax 13 % of 200 = 26 and the net 114.
    Decimal gain = std::max(TRY(number::sub(principal_left, cost)), Decimal());
    Decimal tax = TRY(number::mul(kTaxRate, TRY(number::add(coupons_left, gain))));
    // Starts from the unrounded potential, so rounding happens once.
    m.potential_net = TRY(number::sub(potential, tax)).round_dp(2);
    return m;
}

std::optional<double> portfolio_ytm(const std::vector<std::pair<Decimal, Metrics>>& pairs, Date today) {
    // Position values are merged into one payment today. They must cover the whole position, as
    // the flows are already multiplied by quantity.
    double paid = 0;
    for (const auto& [value, m] : pairs) paid += number::as_double(value);
    std::vector<xirr::Flow> cash{{today, -paid}};
    for (const auto& [value, m] : pairs)
        for (const auto& f : m.flows) cash.emplace_back(f.date, number::as_double(f.amount));
    return xirr::percent(cash);
}

}  // namespace vornelok::invest::analytics::metrics
