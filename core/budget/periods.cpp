/*
 * Turns payouts ordered by first day into back-to-back periods, skipping future payouts and
 * repeats of a start day; each new period closes the one before it.
 */
#include "core/budget/periods.hpp"

#include <algorithm>

#include "core/budget.hpp"

namespace vornelok::budget::periods {

std::vector<PayPeriod> periods(const std::vector<payouts::Payout>& payouts, std::optional<Date> next, Date today) {
    std::vector<PayPeriod> out;
    for (const payouts::Payout& payout : payouts) {
        if (payout.first > today) continue;
        if (!out.empty() && payout.first == out.back().start) continue;
        if (!out.empty()) out.back().end = add_days(payout.first, -1);
        out.push_back({payout.party, payout.first, today, payout.nominal});
    }
    // A next payday on Saturday 2024-06-15 moves to Friday the 14th, so the period ends on the
    // 13th, or today if later.
    if (!out.empty() && next) out.back().end = std::max(add_days(weekday_on_or_before(*next), -1), today);
    return out;
}

}  // namespace vornelok::budget::periods
