/*
 * Tests the rate solver, the account result built on it and the conversion from double to decimal
 * together, since the result depends on the other two. The solver is checked on bare flows first,
 * then through result() with small operation lists made by op(), and the number conversions come
 * last. Failures are part of the contract: flows without a solution give no rate, and overflowing
 * sums give an error.
 */
#include <gtest/gtest.h>

#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/result.hpp"
#include "core/invest/analytics/xirr.hpp"

namespace vornelok::invest::analytics::returns_test {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Expected rates were computed outside the project by bisection to 1e-15.
TEST(Xirr, AnnualRatesOnA365DayYearFromTheEarliestFlow) {
    struct Case {
        std::string_view name;
        std::vector<xirr::Flow> flows;
        std::optional<double> want;
    };
    // Years are days ÷ 365, so 2024 counts as 366 ÷ 365 and a 10 % gain over it yields slightly
    // less than 10 %. No rate is given without both a payment and a receipt, when all flows share
    // one day, or outside the accepted span: 1 growing to 12 is 1100 % a year, and 1000 shrinking
    // to 5 is −99.5 %.
    for (const auto& c : std::initializer_list<Case>{
             {"one year", {{ymd(2023, 1, 1), -1000}, {ymd(2024, 1, 1), 1100}}, 0.1},
             {"leap year is 366/365", {{ymd(2024, 1, 1), -1000}, {ymd(2025, 1, 1), 1100}}, 0.09971358593414137},
             {"unsorted: base is the earliest", {{ymd(2024, 1, 1), 1100}, {ymd(2023, 1, 1), -1000}}, 0.1},
             {"zero amounts count as no sign", {{ymd(2023, 1, 1), -1000}, {ymd(2023, 6, 1), 0}, {ymd(2024, 1, 1), 1100}},
              0.1},
             {"empty", {}, std::nullopt},
             {"only deposits", {{ymd(2023, 1, 1), -1000}, {ymd(2024, 1, 1), -5}}, std::nullopt},
             {"only withdrawals", {{ymd(2023, 1, 1), 1000}}, std::nullopt},
             {"one day", {{ymd(2023, 1, 1), -1000}, {ymd(2023, 1, 1), 1100}}, std::nullopt},
             {"above 1000 %", {{ymd(2023, 1, 1), -1}, {ymd(2024, 1, 1), 12}}, std::nullopt},
             {"loss beyond 99 %", {{ymd(2023, 1, 1), -1000}, {ymd(2024, 1, 1), 5}}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto got = xirr::xirr(c.flows);
        // Stops the test on a mismatch, so the wanted value below is present whenever a rate was
        // found.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-9);
        }
    }
}

model::Operation op(std::string kind, std::string payment, Date day, std::string state = "EXECUTED") {
    model::Operation o;
    // Must come before the move of kind, which leaves the string unspecified.
    o.id = kind + payment;
    o.kind = std::move(kind);
    o.state = std::move(state);
    o.payment = dec(payment);
    o.day = day;
    return o;
}

TEST(Result, SumsClassesAndTheRateOfDepositsAndValue) {
    // The purchase has no class and the cancelled deposit is ignored, although it is the earliest
    // and would otherwise set since. What remains is 1000 growing to 1100 in exactly 365 days,
    // hence 10 %.
    auto r = result::result({op("COUPON", "30", ymd(2023, 6, 1)), op("INPUT", "1000", ymd(2023, 1, 1)),
                             op("BOND_TAX", "-4", ymd(2023, 6, 1)), op("BROKER_FEE", "-1", ymd(2023, 2, 1)),
                             op("BUY", "-900", ymd(2023, 1, 2)), op("INPUT", "500", ymd(2022, 1, 1), "CANCELED")},
                            dec("1100"), ymd(2024, 1, 1));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->invested, dec("1000"));
    EXPECT_EQ(r->withdrawn, Decimal());
    EXPECT_EQ(r->coupons, dec("30"));
    EXPECT_EQ(r->taxes, dec("-4"));
    EXPECT_EQ(r->fees, dec("-1"));
    EXPECT_EQ(r->total, dec("100"));
    EXPECT_EQ(r->price, dec("75"));
    EXPECT_EQ(r->total_pct, 10.0);
    ASSERT_TRUE(r->xirr);
    EXPECT_NEAR(*r->xirr, 10.0, 1e-7);
    EXPECT_EQ(r->since, ymd(2023, 1, 1));

    auto withdrawal = result::result({op("INPUT", "1000", ymd(2023, 1, 1)), op("OUTPUT", "-200", ymd(2023, 7, 1))},
                                     dec("900"), ymd(2024, 1, 1));
    EXPECT_EQ(withdrawal->withdrawn, dec("200"));
    // 900 still held plus 200 taken out, less 1000 paid in, is 100.
    EXPECT_EQ(withdrawal->total, dec("100"));

    // Without a deposit there is nothing to divide by, and the closing value alone has no opposite
    // flow to solve a rate against.
    auto no_deposit = result::result({op("COUPON", "5", ymd(2023, 1, 1))}, dec("5"), ymd(2024, 1, 1));
    EXPECT_EQ(no_deposit->total_pct, std::nullopt);
    EXPECT_EQ(no_deposit->xirr, std::nullopt);
    EXPECT_EQ(no_deposit->since, std::nullopt);

    // Each amount fits a Decimal by itself; their sum does not.
    auto huge = result::result({op("INPUT", "100000000000000000000000000000000000000", ymd(2023, 1, 1)),
                                op("INPUT", "100000000000000000000000000000000000000", ymd(2023, 1, 2))},
                               Decimal(), ymd(2024, 1, 1));
    EXPECT_EQ(huge, fail("число слишком велико"));
}

TEST(Number, ConvertsThroughTheShortestExactText) {
    EXPECT_EQ(number::to_double(dec("7.000")), 7.0);
    EXPECT_EQ(number::to_double(dec("-0.1")), -0.1);
    struct Case {
        double value;
        int places;
        std::optional<std::string_view> want;
    };
    // Halves go to the even digit of the shortest text: 2.675 gives 2.68, but 2.665 gives 2.66.
    // 1e30 comes out with all the digits of the stored double, and 1e300 exceeds the decimal's
    // range.
    for (const auto& c : std::initializer_list<Case>{
             {0.1, 28, "0.1"},
             {12.796025838208525, 28, "12.796025838208525"},
             {2.675, 2, "2.68"},
             {2.665, 2, "2.66"},
             {-1.5, 0, "-2"},
             {1e-40, 28, "0"},
             {1e30, 2, "1000000000000000019884624838656"},
             {1e300, 2, std::nullopt},
             {std::numeric_limits<double>::quiet_NaN(), 2, std::nullopt},
             {std::numeric_limits<double>::infinity(), 2, std::nullopt},
         }) {
        SCOPED_TRACE(c.value);
        auto got = number::from_double(c.value, c.places);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->to_string(), *c.want);
        }
    }
}

}  // namespace
}  // namespace vornelok::invest::analytics::returns_test
