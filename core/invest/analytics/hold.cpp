/*
 * Joins a bond position's past operations with its future flows into totals and a yearly rate of
 * return, and separately traces the position's value up to its last payment. The totals are kept
 * in checked decimals, while the rate and the discounting work in doubles. Coupons are per bond
 * but flows are for the whole position, so the accrued interest has to be multiplied by the
 * quantity before the two are combined.
 */
#include "core/invest/analytics/hold.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "core/invest/analytics/history.hpp"
#include "core/invest/analytics/number.hpp"

namespace vornelok::invest::analytics::hold {
namespace {

constexpr double kPercent = 100.0;
constexpr double kYearDays = 365.0;

double days_between(Date from, Date to) {
    return static_cast<double>((std::chrono::sys_days(to) - std::chrono::sys_days(from)).count());
}

enum class Counted { none, paid, received };

Counted counted(const model::Operation& op) {
    if (op.state != "EXECUTED") return Counted::none;
    std::string_view kind = op.kind;
    if (kind.starts_with("BUY") || kind.starts_with("SELL")) return Counted::paid;
    if (kind == "COUPON" || kind.starts_with("BOND_REPAYMENT")) return Counted::received;
    return Counted::none;
}

// Flows dated after `day`, discounted to it, less the quantity's accrued interest on it.
Result<Decimal> value_on(const std::vector<flows::Flow>& flows, const std::vector<bond::Coupon>& coupons,
                         const Decimal& quantity, Date day, double rate) {
    // Each flow is divided by (1 + rate) to the power of days / 365: 70 due in 365 days at 10 %
    // adds about 63.64. Flows on `day` itself count as already paid.
    double pv = 0;
    for (const auto& f : flows)
        if (f.date > day)
            pv += number::as_double(f.amount) / std::pow(1 + rate, days_between(day, f.date) / kYearDays);
    // A present value that cannot be turned into a decimal counts as zero.
    Decimal present = number::from_double(pv).value_or(Decimal());
    Decimal accrued = TRY(number::mul(history::nkd(coupons, day), quantity));
    return TRY(number::sub(present, accrued)).round_dp(2);
}

}  // namespace

Result<Hold> hold(const std::vector<model::Operation>& operations, const std::vector<flows::Flow>& flows, Date today) {
    Hold h;
    for (const auto& op : operations) {
        switch (counted(op)) {
            case Counted::none: continue;
            // Payments carry their sign, so subtracting them makes a purchase of −1900 raise
            // `paid` by 1900 and a sale lower it.
            case Counted::paid: h.paid = TRY(number::sub(h.paid, op.payment)); break;
            case Counted::received: h.received = TRY(number::add(h.received, op.payment)); break;
        }
        // The signed payment goes into the rate's series as it is: money out negative, money in
        // positive. Kinds that do not count never get here because of the `continue` above.
        h.flows.emplace_back(op.day, number::as_double(op.payment));
    }
    for (const auto& f : flows) {
        h.to_come = TRY(number::add(h.to_come, f.amount));
        if (f.date >= today) h.flows.emplace_back(f.date, number::as_double(f.amount));
    }
    h.total = TRY(number::sub(TRY(number::add(h.received, h.to_come)), h.paid));
    // Once more has come back than went in, nothing is at risk, so the figure stops at zero.
    h.at_risk = std::max(TRY(number::sub(h.paid, h.received)), Decimal());
    h.xirr = xirr::percent(h.flows);
    return h;
}

Result<std::vector<Point>> path(const std::vector<flows::Flow>& flows, const std::vector<bond::Coupon>& coupons,
                                const Decimal& quantity, Date today, double ytm) {
    std::vector<Point> out;
    if (flows.empty()) return out;
    // Searches for the latest date instead of taking the back, so the order of `flows` does not
    // matter.
    Date last = std::ranges::max(flows, {}, &flows::Flow::date).date;
    double rate = ytm / kPercent;
    out.emplace_back(today, TRY(value_on(flows, coupons, quantity, today, rate)));
    using namespace std::chrono;
    // Stepping by year and month, then taking day 1, avoids invalid dates: 31 January leads to 1
    // February, and December rolls over into the next year.
    auto next_month = [](Date day) { return (day.year() / day.month() + months(1)) / 1; };
    for (Date day = next_month(today); day < last; day = next_month(day))
        out.emplace_back(day, TRY(value_on(flows, coupons, quantity, day, rate)));
    // Discounting leaves out flows on the valuation day, so the last day would come to nothing.
    // The principal repaid then stands in for it, and stays zero when that day pays just a coupon.
    Decimal principal;
    for (const auto& f : flows)
        if (f.date == last && f.kind != flows::Kind::coupon) principal = TRY(number::add(principal, f.amount));
    out.emplace_back(last, principal);
    return out;
}

}  // namespace vornelok::invest::analytics::hold
