// The salary-rate forecast: from the salary received so far in the year, when the accrued
// (gross) salary will pass into the next bracket of the income scale and by how much each
// payout shrinks from then on. The last fully passed month is the sample of one month's salary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/date.hpp"
#include "core/decimal.hpp"

namespace vornelok::tax::forecast {

// One salary payout: its operation date and its value in roubles.
struct Payout {
    Date date;
    Decimal amount;
};

struct RateForecast {
    Date sample_month;  // first day
    Decimal monthly_net;
    Decimal monthly_gross;
    std::int64_t rate = 0;                  // bracket of the accrued salary to date
    std::optional<std::int64_t> next_rate;  // the four optional fields are absent in the top bracket
    std::optional<Decimal> threshold;
    std::optional<Date> from_month;  // first day of the month that crosses `threshold`; none by December
    std::optional<Decimal> payout_drop;
    Decimal year_end_gross;
};

// Only payouts of `as_of`'s year up to `as_of` count; the scale is the income scale of that year.
// None before 31 January, on 31 December and when the sample month's gross is not above 0.
std::optional<RateForecast> rate_forecast(std::span<const Payout> payouts, Date as_of);

}  // namespace vornelok::tax::forecast
