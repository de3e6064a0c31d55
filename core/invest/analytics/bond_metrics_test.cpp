/*
 * Checks the calculation of a bond's future payments and the figures built on them. flows::future
 * turns coupons, repayment events and the bond's terms into dated flows for one bond;
 * metrics::holding scales such flows by the quantity and derives yields, duration and profit;
 * metrics::portfolio_ytm combines several holdings. The dates are measured from a fixed kToday, so
 * the expected numbers do not depend on the clock. Results outside the decimal's range are
 * expected as errors, while figures that have no meaning for a position are expected to be absent.
 */
#include <gtest/gtest.h>

#include "core/invest/analytics/flows.hpp"
#include "core/invest/analytics/metrics.hpp"

namespace vornelok::invest::analytics {
namespace {

using flows::Flow;
using flows::Kind;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
// Dereferences the parse result unchecked, so the text has to be a valid decimal within range.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// From this day it is 152 days to 1 June and 335 to 1 December 2024, a leap year; these are the
// exponents behind the expected yields.
const Date kToday = ymd(2024, 1, 1);

// A pay of "0" stands for a coupon whose amount is not fixed yet, which the flows estimate or
// drop.
bond::Coupon coupon(Date day, std::string_view pay) { return {"b", 0, day, dec(pay), "RUB", "фиксированный", 182}; }
// An absent pay differs from a zero one: it marks an event that names no amount.
bond::Event mty(Date day, std::optional<std::string_view> pay) {
    return {"b", "MTY", 0, day, pay ? std::optional(dec(*pay)) : std::nullopt, std::nullopt, ""};
}

// The nominal of 1000 and two coupons a year are the base of the later figures; without a maturity
// the flows hold no redemption.
bond::BondInfo bond_info(std::optional<Date> maturity, std::optional<Date> call = std::nullopt) {
    bond::BondInfo info;
    info.uid = "b";
    info.coupons_per_year = 2;
    info.nominal = dec("1000");
    info.maturity = maturity;
    info.call_date = call;
    return info;
}

// An unfixed coupon repeats the last fixed one before it and is marked estimated; with none before
// it, it is dropped. Repayments are taken from the nominal until nothing is left: events of 800
// and 800 pay 800 and 200, the second as the redemption. Three events of 250 leave 250 for
// maturity, the same flows as four events. With the call on 1 June, 1000 less the 100 repaid in
// March gives 900, and the later coupon and event fall away.
TEST(BondFlows, CouponsEventsAndRedemption) {
    struct Case {
        std::string_view name;
        bond::BondInfo info;
        std::vector<bond::Coupon> coupons;
        std::vector<bond::Event> events;
        bool use_call;
        std::vector<Flow> want;
    };
    // Four dates in rising order after kToday; d usually serves as the maturity and b as the call
    // date.
    Date a = ymd(2024, 3, 1), b = ymd(2024, 6, 1), c = ymd(2024, 9, 1), d = ymd(2024, 12, 1);
    for (const auto& k : std::initializer_list<Case>{
             {"floating: estimated from the last fixed coupon",
              bond_info(d),
              {coupon(ymd(2023, 12, 1), "40"), coupon(a, "0"), coupon(b, "0"), coupon(c, "0")},
              {},
              false,
              {{dec("40"), a, Kind::coupon, true}, {dec("40"), b, Kind::coupon, true}, {dec("40"), c, Kind::coupon, true},
               {dec("1000"), d, Kind::redemption, false}}},
             {"only future fixed coupons: none before, estimated after",
              bond_info(std::nullopt),
              {coupon(a, "0"), coupon(b, "50"), coupon(c, "0")},
              {},
              false,
              {{dec("50"), b, Kind::coupon, false}, {dec("50"), c, Kind::coupon, true}}},
             {"amortising in four parts",
              bond_info(d),
              {},
              {mty(a, "250"), mty(b, "250"), mty(c, "250"), mty(d, "250")},
              false,
              {{dec("250"), a, Kind::amortization, false}, {dec("250"), b, Kind::amortization, false},
               {dec("250"), c, Kind::amortization, false}, {dec("250"), d, Kind::redemption, false}}},
             {"amortising events short of the nominal",
              bond_info(d),
              {},
              {mty(a, "250"), mty(b, "250"), mty(c, "250")},
              false,
              {{dec("250"), a, Kind::amortization, false}, {dec("250"), b, Kind::amortization, false},
               {dec("250"), c, Kind::amortization, false}, {dec("250"), d, Kind::redemption, false}}},
             {"an event without pay on maturity takes the rest",
              bond_info(d),
              {coupon(d, "30")},
              {mty(b, std::nullopt), mty(d, std::nullopt)},
              false,
              {{dec("30"), d, Kind::coupon, false}, {dec("1000"), d, Kind::redemption, false}}},
             {"an event above the remaining nominal pays the rest",
              bond_info(d),
              {},
              {mty(a, "800"), mty(b, "800")},
              false,
              {{dec("800"), a, Kind::amortization, false}, {dec("200"), b, Kind::redemption, false}}},
             {"cut at the call date, inclusive",
              bond_info(d, b),
              {coupon(a, "30"), coupon(b, "30"), coupon(c, "30")},
              {mty(a, "100"), mty(c, "100")},
              true,
              {{dec("30"), a, Kind::coupon, false}, {dec("30"), b, Kind::coupon, false},
               {dec("100"), a, Kind::amortization, false}, {dec("900"), b, Kind::redemption, false}}},
             {"call date ignored without use_call, past call date ignored with it",
              bond_info(b, ymd(2023, 6, 1)),
              {coupon(a, "30")},
              {{"b", "CALL", 1, a, dec("1000"), std::nullopt, ""}},
              true,
              {{dec("30"), a, Kind::coupon, false}, {dec("1000"), b, Kind::redemption, false}}},
             {"no nominal: coupons only",
              [&] {
                  // Without a nominal there is nothing to repay, so even the event with a pay of
                  // 1000 gives no flow. The coupon dated kToday is missing from the expected flows
                  // too: only later days count as future.
                  auto info = bond_info(d);
                  info.nominal.reset();
                  return info;
              }(),
              {coupon(kToday, "30"), coupon(a, "30")},
              {mty(d, "1000")},
              false,
              {{dec("30"), a, Kind::coupon, false}}},
         }) {
        SCOPED_TRACE(k.name);
        auto got = flows::future(k.info, k.coupons, k.events, kToday, k.use_call);
        ASSERT_TRUE(got) << got.error();
        std::vector<Flow> want = k.want;
        // The cases list coupons before repayments. A stable sort by date keeps that order within
        // a day, so a coupon comes ahead of a repayment on the same date.
        std::ranges::stable_sort(want, {}, &Flow::date);
        EXPECT_EQ(*got, want);
    }
}

// A stored repayment at the decimal's limit leaves the remaining nominal's range: an error, for
// the flows and for the figures built on them.
TEST(BondFlows, RepaymentBeyondTheDecimalsRangeIsAnError) {
    for (bool use_call : {false, true}) {
        SCOPED_TRACE(use_call);
        // Subtracting this negative repayment would make the remaining nominal 1000 + 2^127. The
        // event falls before the call date, so cutting the flows there does not remove it and both
        // turns of the loop meet the overflow.
        std::vector<bond::Event> events{mty(ymd(2024, 6, 1), "-170141183460469231731687303715884105728")};  // -2^127
        auto got = flows::future(bond_info(ymd(2024, 12, 1), ymd(2024, 9, 1)), {}, events, kToday, use_call);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "число слишком велико");
        metrics::BondPosition position{.info = bond_info(ymd(2024, 12, 1)),
                                       .coupons = {},
                                       .events = events,
                                       .quantity = dec("1"),
                                       .price = dec("950"),
                                       .nkd = dec("0"),
                                       .average = std::nullopt};
        auto figures = metrics::holding(position, kToday);
        ASSERT_FALSE(figures);
        EXPECT_EQ(figures.error(), "число слишком велико");
    }
}

// Two bonds at 950 plus 10 of nkd cost 960 each, 1920 together. The coupon of December 2023 is
// already past: it yields no flow and serves only as the base for estimates.
metrics::BondPosition example(std::optional<Decimal> average) {
    return metrics::BondPosition{
        .info = bond_info(ymd(2024, 12, 1)),
        .coupons = {coupon(ymd(2023, 12, 1), "35"), coupon(ymd(2024, 6, 1), "35"), coupon(ymd(2024, 12, 1), "35")},
        .events = {},
        .quantity = dec("2"),
        .price = dec("950"),
        .nkd = dec("10"),
        .average = average,
    };
}

// ytm and duration computed outside the project: bisection of −960 + 35/(1+r)^(152/365) +
// 1035/(1+r)^(335/365) and the Macaulay sum at that rate.
TEST(BondMetrics, FiguresOfAPosition) {
    auto m = metrics::holding(example(dec("940")), kToday);
    ASSERT_TRUE(m) << m.error();
    // 35 twice a year on a nominal of 1000 is 7 percent.
    EXPECT_EQ(m->coupon_rate, 7.0);
    // The yearly 70 divided by the price of 950 alone, without the nkd, in percent.
    EXPECT_NEAR(*m->current_yield, 7.368421052631578, 1e-12);
    EXPECT_NEAR(*m->ytm, 12.796025838208525, 1e-7);
    EXPECT_EQ(m->ytc, std::nullopt);
    EXPECT_NEAR(*m->duration, 0.9004230911544475, 1e-9);
    // Two coupons of 35 within the year on two bonds.
    EXPECT_EQ(m->coupons_year, dec("140"));
    // 2000 of redemption plus 140 of coupons, less the cost of 1920.
    EXPECT_EQ(m->potential, dec("220"));
    // The difference of 33.80 is 13 percent of 260: the 140 of coupons and a gain of 2 × (1000 −
    // 940) over the average price.
    EXPECT_EQ(m->potential_net, dec("186.20"));
    EXPECT_EQ(m->next_coupon, ymd(2024, 6, 1));
    EXPECT_EQ(m->next_coupon_amount, dec("70"));
    EXPECT_FALSE(m->estimated);
    // The flows are for the whole position, each amount multiplied by the quantity of 2.
    EXPECT_EQ(m->flows, (std::vector<Flow>{{dec("70"), ymd(2024, 6, 1), Kind::coupon, false},
                                           {dec("70"), ymd(2024, 12, 1), Kind::coupon, false},
                                           {dec("2000"), ymd(2024, 12, 1), Kind::redemption, false}}));

    auto no_average = metrics::holding(example(std::nullopt), kToday);
    // With no average the current price takes its place: 13 percent of 140 + 2 × (1000 − 950) is
    // 31.20, and 220 − 31.20 = 188.80.
    EXPECT_EQ(no_average->potential_net, dec("188.80"));
}

TEST(BondMetrics, CallableFloatingAndEdgePositions) {
    auto callable = example(std::nullopt);
    callable.info.call_date = ymd(2024, 6, 1);
    auto m = metrics::holding(callable, kToday);
    ASSERT_TRUE(m->ytc);
    // −960 + 1035/(1+r)^(152/365), solved outside the project.
    EXPECT_NEAR(*m->ytc, 19.79780641772534, 1e-7);

    auto beyond = example(std::nullopt);
    // The added coupon falls more than a year after kToday, so the yearly sum stays at 140, while
    // the potential covers the flows up to maturity: 2000 + 3 × 70 − 1920 = 290.
    beyond.coupons.push_back(coupon(ymd(2025, 1, 2), "35"));
    beyond.info.maturity = ymd(2025, 1, 2);
    auto late = metrics::holding(beyond, kToday);
    EXPECT_EQ(late->coupons_year, dec("140"));
    EXPECT_EQ(late->potential, dec("290"));

    auto floating = example(std::nullopt);
    // Blanks the June coupon. It is estimated from the 35 paid in December 2023 and becomes the
    // first flow, and one estimated flow marks the whole result.
    floating.coupons[1].pay = Decimal();
    auto estimated = metrics::holding(floating, kToday);
    EXPECT_TRUE(estimated->estimated);
    EXPECT_TRUE(estimated->flows[0].estimated);

    auto free = example(std::nullopt);
    // With price and nkd at zero there is nothing to divide by and no rate that balances the
    // flows, so these figures are absent while the call itself succeeds.
    free.price = Decimal();
    free.nkd = Decimal();
    auto zero = metrics::holding(free, kToday);
    EXPECT_EQ(zero->current_yield, std::nullopt);
    EXPECT_EQ(zero->ytm, std::nullopt);
    EXPECT_EQ(zero->duration, std::nullopt);

    auto huge = example(std::nullopt);
    // The quantity itself still fits the decimal; its products with the amounts do not, which
    // makes the whole result an error and not just one figure absent.
    huge.quantity = dec("10000000000000000000000000000000000000");
    auto overflow = metrics::holding(huge, kToday);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error(), "число слишком велико");
}

TEST(BondMetrics, PortfolioYieldBuysEverythingToday) {
    auto m = *metrics::holding(example(std::nullopt), kToday);
    // Each entry pairs a position's cost today with its metrics; 1920 is 2 × 960, so a single
    // position has to give its own ytm again.
    auto one = metrics::portfolio_ytm({{dec("1920"), m}}, kToday);
    ASSERT_TRUE(one);
    EXPECT_NEAR(*one, 12.796025838208525, 1e-7);
    // Doubling both the cost and the flows leaves the rate unchanged.
    auto two = metrics::portfolio_ytm({{dec("1920"), m}, {dec("1920"), m}}, kToday);
    EXPECT_NEAR(*two, 12.796025838208525, 1e-7);
    EXPECT_EQ(metrics::portfolio_ytm({}, kToday), std::nullopt);
    // A negative cost has no yield, and the answer is empty just as for a portfolio without
    // positions.
    EXPECT_EQ(metrics::yield_of(dec("-1"), m.flows, kToday), std::nullopt);
}

}  // namespace
}  // namespace vornelok::invest::analytics
