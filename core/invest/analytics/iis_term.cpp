/*
 * Projects an account to its end date twice, as it stands and with yearly top-ups to the cap, and
 * puts a price on closing it now. Both projections extend the same contributions and refunds and
 * go through `scenario`, which sums them and solves the rates of return. The cost of closing early
 * uses today's value and not the grown one.
 */
#include "core/invest/analytics/iis_term.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/invest/analytics/iis.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/xirr.hpp"

namespace vornelok::invest::analytics::iis_term {
namespace {

using namespace std::chrono;

constexpr double kPercent = 100.0;  // a growth rate in percent
constexpr double kYearDays = 365.0;
const Decimal kEarlyTax = *Decimal::from_parts(13, 2);

// x grown from `from` to `end` at `rate`, whole roubles, halves to even.
Decimal grown(const Decimal& x, Date from, Date end, std::optional<double> rate) {
    double factor = 1;
    if (rate) {
        // An end before `from` counts as zero days, so nothing is ever discounted backwards. At 10
        // %, 100000 grows over 730 days to 121000.
        auto days = std::max<std::int64_t>((sys_days(end) - sys_days(from)).count(), 0);
        factor = std::pow(1 + *rate / kPercent, static_cast<double>(days) / kYearDays);
    }
    // When the grown amount does not fit a decimal, the ungrown one is used.
    return number::from_double(number::as_double(x) * factor).value_or(x).round_dp(0, Rounding::HalfEven);
}

Result<Decimal> contributed_in(const std::vector<Contribution>& contributions, year y) {
    Decimal sum;
    for (const auto& [day, amount] : contributions)
        if (day.year() == y) sum = TRY(number::add(sum, amount));
    return sum;
}

}  // namespace

Result<ScenarioFigures> scenario(const std::vector<Contribution>& contributions, const std::vector<RefundEntry>& refunds,
                                 const Decimal& value_end, Date end) {
    ScenarioFigures s;
    std::vector<xirr::Flow> flows;
    for (const auto& [day, amount] : contributions) {
        s.contributed = TRY(number::add(s.contributed, amount));
        // Contributions are negative and the end value positive, the signs the rate calculation
        // needs for money paid in and money coming back.
        flows.emplace_back(day, -number::as_double(amount));
    }
    flows.emplace_back(end, number::as_double(value_end));
    // Must run before the refunds are appended, because both rates are solved from the same
    // growing list.
    s.xirr_without = xirr::percent(flows);
    for (const auto& [y, amount] : refunds) {
        s.refunds = TRY(number::add(s.refunds, amount));
        // The refund for 2024 counts on 1 May 2025; if the account ends in March 2025, it counts
        // on that end date instead.
        Date paid = year(y + 1) / May / 1;
        flows.emplace_back(std::min(paid, end), number::as_double(amount));
    }
    s.xirr_with = xirr::percent(flows);
    s.value_end = value_end;
    s.income = TRY(number::sub(value_end, s.contributed));
    return s;
}

Result<TermProjection> term(std::optional<double> rate, const std::vector<Contribution>& contributions,
                            const std::vector<RefundEntry>& refunds, const Decimal& value, const Decimal& full_refund,
                            Date end, Date today) {
    TermProjection t;
    t.rate = rate;
    t.end = end;
    Decimal value_now = grown(value, today, end, rate);
    t.as_is = TRY(scenario(contributions, refunds, value_now, end));

    std::vector<Contribution> more = contributions;
    std::vector<RefundEntry> more_refunds = refunds;
    Decimal value_full = value_now;
    Decimal this_years = TRY(contributed_in(contributions, today.year()));
    // With 150000 already contributed this year, the top-up is 250000; at or above the cap it is
    // zero.
    Decimal top = std::max(TRY(number::sub(iis::kYearlyCap, this_years)), Decimal());
    int this_year = static_cast<int>(today.year());
    // No top-up is assumed once the end date has come, or when less than one rouble is missing.
    // The year's given refund then stays as it is.
    if (today < end && top >= Decimal(1)) {
        more.emplace_back(today, top);
        value_full = TRY(number::add(value_full, grown(top, today, end, rate)));
        // The given refund for this year is replaced by the full one; keeping both would count the
        // year twice.
        std::erase_if(more_refunds, [&](const RefundEntry& r) { return r.first == this_year; });
        more_refunds.emplace_back(this_year, full_refund);
    }
    // Covers the years strictly between this one and the end year: from 2025 to an end in 2029,
    // that is 2026, 2027 and 2028. Each top-up grows from its own day, so later ones earn less.
    for (int y = this_year + 1; y < static_cast<int>(end.year()); ++y) {
        Date day = year(y) / January / 15;
        more.emplace_back(day, iis::kYearlyCap);
        value_full = TRY(number::add(value_full, grown(iis::kYearlyCap, day, end, rate)));
        more_refunds.emplace_back(y, full_refund);
    }
    t.full = TRY(scenario(more, more_refunds, value_full, end));

    Decimal refunded;
    for (const auto& r : refunds) refunded = TRY(number::add(refunded, r.second));
    // Relies on the contributions summed by the as-is scenario above. A loss adds no tax: with
    // 380000 left of 400000 contributed, the gain is zero and the cost is just the refunds given
    // back.
    Decimal gain = std::max(TRY(number::sub(value, t.as_is.contributed)), Decimal());
    // Just the tax part is rounded to whole roubles; the refunds are added as given.
    t.early_cost = TRY(number::add(refunded, TRY(number::mul(gain, kEarlyTax)).round_dp(0, Rounding::HalfEven)));
    return t;
}

}  // namespace vornelok::invest::analytics::iis_term
