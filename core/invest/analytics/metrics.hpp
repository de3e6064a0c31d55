// The figures of one bond position: coupon rate, current yield, yields to maturity and to call,
// Macaulay duration, next coupon, coupons of the coming year and the income still to come, before
// and after tax; and the yields of a price and of a whole bond portfolio. Amounts are exact;
// yields (percent a year) and durations (years) are doubles.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/analytics/flows.hpp"
#include "core/invest/bond.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::metrics {

struct BondPosition {
    bond::BondInfo info;
    std::vector<bond::Coupon> coupons;  // ascending day
    std::vector<bond::Event> events;    // ascending day
    Decimal quantity;
    Decimal price;  // clean price of one bond, in money
    Decimal nkd;    // accrued interest of one bond
    std::optional<Decimal> average;
};

struct Metrics {
    std::optional<double> coupon_rate;
    std::optional<double> current_yield;
    std::optional<double> ytm;
    std::optional<double> ytc;
    std::optional<double> duration;
    std::vector<flows::Flow> flows;  // call date not applied, amounts × quantity
    Decimal coupons_year;
    Decimal potential;
    Decimal potential_net;
    std::optional<Date> next_coupon;
    Decimal next_coupon_amount;
    bool estimated = false;
};

// The yield of paying `price` today for `flows`, percent a year.
std::optional<double> yield_of(const Decimal& price, const std::vector<flows::Flow>& flows, Date today);
// "число слишком велико" when the position's amounts leave the decimal's range.
Result<Metrics> holding(const BondPosition& position, Date today);
// (position value, metrics) pairs → the yield of buying them all today, percent a year.
std::optional<double> portfolio_ytm(const std::vector<std::pair<Decimal, Metrics>>& pairs, Date today);

}  // namespace vornelok::invest::analytics::metrics
