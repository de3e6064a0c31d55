/*
 * Projects the year's gross salary from one sample month. Payouts are summed as net up to three
 * points: before the sample month, through it and to date. Each sum is turned into gross over the
 * year's income scale, and their differences and a straight-line projection give the monthly
 * gross, the crossing month and the year-end figure.
 */
#include "core/tax/forecast.hpp"

#include <algorithm>

#include "core/invest/analytics/iis.hpp"
#include "core/tax.hpp"

namespace vornelok::tax::forecast {

namespace {

using std::chrono::months;
using std::chrono::year_month;

Date first_day(year_month month) { return month / 1; }

// The last fully passed month: `as_of`'s own when it is the month's last day, else the one before.
std::optional<year_month> sample_of(Date as_of) {
    // 31 May gives May and 29 June also gives May. 30 January steps back into December of the year
    // before and gives none; 31 December gives none because no month is left to project.
    year_month month = as_of.year() / as_of.month();
    bool last_day = (month / std::chrono::last).day() == as_of.day();
    if (!last_day) month -= months(1);
    if (month.year() != as_of.year() || month.month() == std::chrono::December) return std::nullopt;
    return month;
}

}  // namespace

std::optional<RateForecast> rate_forecast(std::span<const Payout> payouts, Date as_of) {
    auto sample = sample_of(as_of);
    if (!sample) return std::nullopt;
    auto scale = scales(static_cast<int>(as_of.year())).income;
    auto gross = [&](const Decimal& net) {
        return net <= Decimal(0) ? Decimal(0) : invest::analytics::iis::gross_from_net(net, scale);
    };
    Date start = first_day(*sample);
    Date end = first_day(*sample + months(1));
    Decimal net_before, net_through, net_to_date;
    for (const auto& payout : payouts) {
        if (payout.date.year() != as_of.year() || as_of < payout.date) continue;
        net_to_date += payout.amount;
        if (payout.date < start) net_before += payout.amount;
        if (payout.date < end) net_through += payout.amount;
    }
    auto gross_through = gross(net_through);
    RateForecast forecast;
    forecast.sample_month = start;
    forecast.monthly_net = net_through - net_before;
    // The month's gross is the difference of two running totals, since its rate depends on what
    // was earned earlier in the year; converting the month's net alone would start again from the
    // lowest bracket.
    forecast.monthly_gross = gross_through - gross(net_before);
    if (forecast.monthly_gross <= Decimal(0)) return std::nullopt;
    auto gross_to_date = gross(net_to_date);
    auto row = row_of(gross_to_date, scale);
    forecast.rate = scale[row].percent;

    auto sample_number = static_cast<unsigned>(sample->month());
    auto projection = [&](unsigned m) {
        // 1,000,000 through May at 200,000 a month gives 2,400,000 for December. The maximum keeps
        // the projection from falling below what has already come in after the sample month. The
        // subtraction is unsigned, so `m` must not be less than `sample_number`.
        return std::max(gross_through + forecast.monthly_gross * Decimal(m - sample_number), gross_to_date);
    };
    if (row + 1 < scale.size()) {
        forecast.threshold = Decimal(*scale[row].bound);
        forecast.next_rate = scale[row + 1].percent;
        for (unsigned m = sample_number + 1; m <= 12 && !forecast.from_month; ++m) {
            // Strictly above: reaching the threshold exactly is still taxed at the lower rate, so
            // it is no crossing.
            if (projection(m) > *forecast.threshold) forecast.from_month = as_of.year() / std::chrono::month(m) / 1;
        }
        // 200,000 gross a month passing from 13 to 15 % loses 4,000.
        forecast.payout_drop = (forecast.monthly_gross * Decimal(*forecast.next_rate - forecast.rate) / Decimal(100))
                                   .round_dp(0, Rounding::HalfAwayFromZero);
    }
    forecast.year_end_gross = projection(12);
    return forecast;
}

}  // namespace vornelok::tax::forecast
