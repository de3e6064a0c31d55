// Pay periods: each runs from one payout to the day before the next; the last one to today, or
// to the day before the next payday when that is later.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/budget/payouts.hpp"
#include "core/date.hpp"

namespace vornelok::budget::periods {

struct PayPeriod {
    std::string source;
    Date start;
    Date end;
    std::optional<Date> nominal;
};

// `payouts` ordered by their first day; `next` the next payday (nominal), if any.
std::vector<PayPeriod> periods(const std::vector<payouts::Payout>& payouts, std::optional<Date> next, Date today);

}  // namespace vornelok::budget::periods
