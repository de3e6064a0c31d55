/*
 * Pins the projections of term() and the edge case of scenario() to fixed figures. The shared
 * dates, contributions and refunds are run without a rate, where the sums can be checked by hand,
 * and then at 10 % a year; another case starts with this year's contributions already at the cap.
 * Each test asserts success before it dereferences the result.
 */
#include "core/invest/analytics/iis_term.hpp"

#include <gtest/gtest.h>

namespace vornelok::invest::analytics::iis_term {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Opened 2025-03-01, five years to 2030-03-01; seen on 2026-06-15. Rates of return solved
// outside the project.
const Date kEnd = ymd(2030, 3, 1);
const Date kToday = ymd(2026, 6, 15);
// 2025 is paid up to 400000 and 2026 is still 300000 short of it, so the refunds below are 13 % of
// 400000 and of 100000.
const std::vector<Contribution> kPaid{{ymd(2025, 3, 10), dec("400000")}, {ymd(2026, 2, 1), dec("100000")}};
const std::vector<RefundEntry> kRefunds{{2025, dec("52000")}, {2026, dec("13000")}};

TEST(IisTerm, WithoutARateNothingGrows) {
    auto t = term(std::nullopt, kPaid, kRefunds, dec("520000.40"), dec("52000"), kEnd, kToday);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->rate, std::nullopt);
    EXPECT_EQ(t->end, kEnd);
    // The value is rounded to whole roubles, and income leaves the refunds out: 520000 − 500000 =
    // 20000.
    EXPECT_EQ(t->as_is.value_end, dec("520000"));
    EXPECT_EQ(t->as_is.contributed, dec("500000"));
    EXPECT_EQ(t->as_is.refunds, dec("65000"));
    EXPECT_EQ(t->as_is.income, dec("20000"));
    EXPECT_NEAR(*t->as_is.xirr_without, 0.8206372338343692, 1e-7);
    EXPECT_NEAR(*t->as_is.xirr_with, 3.6562925713461665, 1e-7);
    // This year's 300000 top-up and 400000 on 15 January of 2027, 2028 and 2029; this year's
    // refund replaced by a full year's; the 2029 refund dated on the term end.
    EXPECT_EQ(t->full.value_end, dec("2020000"));
    EXPECT_EQ(t->full.contributed, dec("2000000"));
    EXPECT_EQ(t->full.refunds, dec("260000"));
    EXPECT_NEAR(*t->full.xirr_without, 0.3284537199304967, 1e-7);
    EXPECT_NEAR(*t->full.xirr_with, 4.711841255553623, 1e-7);
    // An early close gives back the refunds and pays 13 % of the gain: 520000.40 − 500000 =
    // 20000.40, and 13 % of that is 2600.052.
    EXPECT_EQ(t->early_cost, dec("67600"));  // 65000 + 2600.052 rounded
}

TEST(IisTerm, GrowsAtTheRate) {
    auto t = term(10.0, kPaid, kRefunds, dec("520000.40"), dec("52000"), kEnd, kToday);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->rate, 10.0);
    EXPECT_EQ(t->as_is.value_end, dec("740742"));
    // The addends are today's value, the 300000 paid today and the three January payments, each
    // grown over its own time to the end.
    EXPECT_EQ(t->full.value_end, dec("2641977"));  // 740742 + 427351 + 538834 + 489849 + 445201
}

TEST(IisTerm, CapReachedKeepsThisYearsRefund) {
    std::vector<Contribution> paid{{ymd(2026, 2, 1), dec("400000")}};
    std::vector<RefundEntry> refunds{{2026, dec("40000")}};
    // The term ends in 2027 and that year gets no contribution, so the full scenario adds nothing
    // and keeps the 40000 refund instead of raising it to 52000.
    auto t = term(std::nullopt, paid, refunds, dec("400000"), dec("52000"), ymd(2027, 3, 1), kToday);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->full.contributed, dec("400000"));
    EXPECT_EQ(t->full.refunds, dec("40000"));
    EXPECT_EQ(t->early_cost, dec("40000"));
}

TEST(IisScenario, ZeroValueAndNoFlows) {
    auto s = scenario({}, {}, Decimal(), kEnd);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->xirr_with, std::nullopt);
    EXPECT_EQ(s->xirr_without, std::nullopt);
    EXPECT_EQ(s->income, Decimal());
}

}  // namespace
}  // namespace vornelok::invest::analytics::iis_term
