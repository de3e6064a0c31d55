/*
 * Checks the holding totals, the choice of operations that count, the overflow error and the
 * monthly value path against fixed expected numbers. Small builders make operations and dates, so
 * each case spells out just the fields it depends on. The rate is compared within a tolerance
 * because it is a double, while decimals are compared exactly.
 */
#include "core/invest/analytics/hold.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::invest::analytics::hold {
namespace {

using flows::Flow;
using flows::Kind;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
// Dereferences the parse result unchecked, so the text must be a valid decimal.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Sets just the four fields that `hold` reads. The defaults give an executed operation on 10
// January 2024, so a case names a day or state when it matters.
model::Operation op(std::string kind, std::string_view payment, Date day = ymd(2024, 1, 10),
                    std::string state = "EXECUTED") {
    model::Operation o;
    o.day = day;
    o.kind = std::move(kind);
    o.state = std::move(state);
    o.payment = dec(payment);
    return o;
}

// Lies before both future flows, so they enter the rate's series as well as the sum still to come.
const Date kToday = ymd(2024, 12, 1);
const std::vector<Flow> kFuture{{dec("70"), ymd(2025, 1, 10), Kind::coupon, false},
                                {dec("2000"), ymd(2025, 1, 10), Kind::redemption, false}};

// One purchase and one coupon received, then a last coupon and the redemption. The total is 70 +
// 2070 − 1900 = 240, the money at risk 1900 − 70 = 1830, and two operations plus two future flows
// make four entries.
TEST(Hold, BoughtCouponAndStillToCome) {
    auto h = hold({op("BUY", "-1900"), op("COUPON", "70", ymd(2024, 6, 10))}, kFuture, kToday);
    ASSERT_TRUE(h) << h.error();
    EXPECT_EQ(h->paid, dec("1900"));
    EXPECT_EQ(h->received, dec("70"));
    EXPECT_EQ(h->to_come, dec("2070"));
    EXPECT_EQ(h->total, dec("240"));
    EXPECT_EQ(h->at_risk, dec("1830"));
    EXPECT_EQ(h->flows.size(), 4u);
    // The same four flows solved outside the project.
    ASSERT_TRUE(h->xirr);
    EXPECT_NEAR(*h->xirr, 12.865064183091151, 1e-7);
}

// Each case pins one matching rule: prefixes for purchases, sales and repayments, an exact and
// case-sensitive match for the coupon, and the executed state. Selling for 1050 what cost 1000
// leaves `paid` at −50, yet the money at risk must not drop below zero.
TEST(Hold, WhichOperationsCount) {
    struct Case {
        std::string_view name;
        std::vector<model::Operation> ops;
        std::string_view paid, received;
        size_t flows;
    };
    for (const auto& k : std::initializer_list<Case>{
             {"sold above cost", {op("BUY", "-1000"), op("SELL", "1050")}, "-50", "0", 2},
             {"any BUY prefix buys", {op("BUY_CARD", "-500")}, "500", "0", 1},
             {"repayments by prefix", {op("BOND_REPAYMENT_FULL", "1000"), op("BOND_REPAYMENT", "10")}, "0", "1010", 2},
             {"only the exact COUPON", {op("COUPON_TAX", "70"), op("coupon", "70")}, "0", "0", 0},
             {"only executed", {op("BUY", "-1000", ymd(2024, 1, 10), "CANCELED")}, "0", "0", 0},
         }) {
        // Names the failing case in the test output, since all of them share the same assertions.
        SCOPED_TRACE(k.name);
        auto h = hold(k.ops, {}, kToday);
        ASSERT_TRUE(h) << h.error();
        EXPECT_EQ(h->paid, dec(k.paid));
        EXPECT_EQ(h->received, dec(k.received));
        EXPECT_EQ(h->flows.size(), k.flows);
        EXPECT_GE(h->at_risk, Decimal());
        // No rate can be found in these cases: the purchase and sale fall on the same day, and the
        // others have payments of one sign or none.
        EXPECT_EQ(h->xirr, std::nullopt);
    }
}

// Each amount parses on its own, and adding the second to `paid` is what leaves the decimal's
// range.
TEST(Hold, OverflowIsAnError) {
    auto h = hold({op("BUY", "-100000000000000000000000000000000000000"),
                   op("BUY", "-100000000000000000000000000000000000000")},
                  {}, kToday);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), "число слишком велико");
}

// Present values and accrued interest computed outside the project (ytm 10 %, coupon of 35 over
// 182 days ending 10 April, two bonds).
TEST(HoldPath, MonthlyPointsToTheLastPayment) {
    // Flows are for two bonds, 2 × 35 and 2 × 1000, while the coupon below holds the 35 of a
    // single bond.
    std::vector<Flow> flows{{dec("70"), ymd(2025, 4, 10), Kind::coupon, false},
                            {dec("2000"), ymd(2025, 4, 10), Kind::redemption, false}};
    std::vector<bond::Coupon> coupons{{"b", 1, ymd(2025, 4, 10), dec("35"), "RUB", "фиксированный", 182}};
    auto p = path(flows, coupons, dec("2"), ymd(2025, 1, 10), 10.0);
    ASSERT_TRUE(p) << p.error();
    // On 10 January, 90 days remain: 2070 / 1.1^(90/365) ≈ 2021.92, less 2 × 17.69 accrued, gives
    // 1986.54. On the final day the principal of 2000 stands without the coupon.
    EXPECT_EQ(*p, (std::vector<Point>{{ymd(2025, 1, 10), dec("1986.54")},
                                      {ymd(2025, 2, 1), dec("1989.72")},
                                      {ymd(2025, 3, 1), dec("1993.88")},
                                      {ymd(2025, 4, 1), dec("1998.60")},
                                      {ymd(2025, 4, 10), dec("2000")}}));

    // A zero rate leaves the 70 undiscounted, and without coupons nothing accrues, so the first
    // point is 70. The last payment is a coupon, so the final point holds no principal and is
    // zero.
    auto coupon_last = path({{dec("70"), ymd(2025, 2, 10), Kind::coupon, false}}, {}, dec("2"), ymd(2025, 1, 10), 0.0);
    ASSERT_TRUE(coupon_last);
    EXPECT_EQ(coupon_last->back(), (Point{ymd(2025, 2, 10), Decimal()}));
    EXPECT_EQ(coupon_last->front(), (Point{ymd(2025, 1, 10), dec("70")}));

    // Without flows there is no last day to run to, so not even today's point is produced.
    EXPECT_TRUE(path({}, {}, dec("2"), ymd(2025, 1, 10), 10.0)->empty());
}

}  // namespace
}  // namespace vornelok::invest::analytics::hold
