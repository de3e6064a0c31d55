/*
 * Checks the tax arithmetic behind an investment account with tables of worked cases. The first
 * two tests cover the building blocks, gross income from net and the refund of a deduction; the
 * later ones check that iis() combines them with the contributions and derives the term from the
 * opening date. SCOPED_TRACE names the failing row where a table uses it.
 */
#include "core/invest/analytics/iis.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::invest::analytics::iis {
namespace {

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// The net is what remains after tax in whole roubles: 114942 owes 14942.46, taken as 14942, which
// leaves 100000. The 2024 scale is still at 13 % for 3600000, while the current one moves to 15 %
// above 2400000. A net of zero expects a gross of 1.
TEST(GrossFromNet, FindsTheWholeRoubleGross) {
    struct Case { std::string_view net; tax::Scale scale; std::string_view want; };
    for (auto [net, scale, want] : std::initializer_list<Case>{
             {"0", tax::income_scale(), "1"},
             {"100000", tax::income_scale(), "114942"},
             {"2088000", tax::income_scale(), "2400000"},
             {"3132000", tax::scales(2024).income, "3600000"},
             {"870000", tax::income_scale(), "1000000"},
             {"3", tax::income_scale(), "4"},
             {"1000000", tax::income_scale(), "1149425"},
         }) {
        SCOPED_TRACE(net);
        EXPECT_EQ(gross_from_net(dec(net), scale), dec(want));
    }
}

// The refund is the tax on the top slice of the income, so it may span two rates: for 2500000,
// 100000 at 15 % and 300000 at 13 % make 54000. A deduction above the income counts up to the
// income, and a negative one gives zero.
TEST(Refund, TaxOfTheDeductionHeldToTheIncome) {
    struct Case { std::string_view income, deduction, want; };
    for (auto [income, deduction, want] : std::initializer_list<Case>{
             {"1000000", "400000", "52000"},
             {"2600000", "400000", "56000"},  // 200,000 at 15 % and 200,000 at 13 %
             {"300000", "400000", "39000"},
             {"2500000", "400000", "54000"},
             {"3000000", "400000", "60000"},
             {"1000000", "-5", "0"},
             {"0", "400000", "0"},
         }) {
        SCOPED_TRACE(income);
        EXPECT_EQ(refund(dec(income), dec(deduction)), dec(want));
    }
}

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// A net of 870000 means a gross of 1000000, taxed at 13 %. With 150000 paid, 250000 is left to the
// 400000 cap, worth another 32500; paying 500000 earns no more than the cap does.
TEST(IisFigures, ContributionsRefundAndTopUp) {
    struct Case { std::string_view contributed, left, refund, refund_more; };
    for (auto [contributed, left, refund, refund_more] : std::initializer_list<Case>{
             {"150000", "250000", "19500", "32500"},
             {"500000", "0", "52000", "0"},
             {"0", "400000", "0", "52000"},
         }) {
        SCOPED_TRACE(contributed);
        auto f = iis(ymd(2023, 6, 1), dec(contributed), dec("870000"));
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(f->gross, dec("1000000"));
        EXPECT_EQ(f->left, dec(left));
        EXPECT_EQ(f->refund, dec(refund));
        EXPECT_EQ(f->refund_more, dec(refund_more));
    }
    auto huge = iis(std::nullopt, Decimal(), dec("100000000000000000000000000000000000000"));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "число слишком велико");
}

// Openings from 2024 to 2026 get five years, and each later year adds one until 2031 gives ten.
// Earlier openings, like a missing date, have no term. 29 February 2028 plus seven years has no
// matching day, so the end moves to 1 March 2035.
TEST(IisFigures, TermByOpeningYear) {
    struct Case { std::optional<Date> opened; std::optional<std::int64_t> term; std::optional<Date> end; };
    for (const auto& k : std::initializer_list<Case>{
             {ymd(2024, 1, 1), 5, ymd(2029, 1, 1)},
             {ymd(2026, 12, 31), 5, ymd(2031, 12, 31)},
             {ymd(2027, 1, 1), 6, ymd(2033, 1, 1)},
             {ymd(2028, 2, 29), 7, ymd(2035, 3, 1)},
             {ymd(2030, 5, 5), 9, ymd(2039, 5, 5)},
             {ymd(2031, 1, 1), 10, ymd(2041, 1, 1)},
             {ymd(2023, 12, 31), std::nullopt, std::nullopt},
             {std::nullopt, std::nullopt, std::nullopt},
         }) {
        auto f = iis(k.opened, Decimal(), Decimal());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->opened, k.opened);
        EXPECT_EQ(f->term, k.term);
        EXPECT_EQ(f->exempt_from, k.end);
    }
}

}  // namespace
}  // namespace vornelok::invest::analytics::iis
