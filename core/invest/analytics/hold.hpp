// Holding a bond to its last payment: what went into it, what it has paid back, what it will
// still pay, the money not yet paid back and the rate of return of the whole holding; and the
// position's value month by month until its last payment.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/analytics/flows.hpp"
#include "core/invest/analytics/xirr.hpp"
#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::hold {

struct Hold {
    std::optional<double> xirr;     // percent a year
    std::vector<xirr::Flow> flows;  // the counted operations, then the future flows
    Decimal paid;                   // purchases less sales
    Decimal received;               // coupons and repayments so far
    Decimal to_come;
    Decimal total;    // received + to_come − paid
    Decimal at_risk;  // max(paid − received, 0)
};

// Only executed operations count: "BUY…"/"SELL…" as paid, "COUPON" and "BOND_REPAYMENT…" as
// received. `flows` are the position's future flows (already times the quantity).
// "число слишком велико" when a sum leaves the decimal's range.
Result<Hold> hold(const std::vector<model::Operation>& operations, const std::vector<flows::Flow>& flows, Date today);

using Point = std::pair<Date, Decimal>;

// Today, the first of every later month before the last flow, then the last flow's day with the
// principal repaid on it (undiscounted). Each value is the flows still to come discounted at
// `ytm` less the accrued interest of the quantity, two places.
Result<std::vector<Point>> path(const std::vector<flows::Flow>& flows, const std::vector<bond::Coupon>& coupons,
                                const Decimal& quantity, Date today, double ytm);

}  // namespace vornelok::invest::analytics::hold
