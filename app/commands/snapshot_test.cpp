/*
 * Pins which typed texts are read as a decimal amount and how the rest are refused.
 */
#include "app/commands/snapshot.hpp"

#include <gtest/gtest.h>

namespace vornelok::commands::snapshot {
namespace {

// The comma is a decimal mark, not a thousands separator: "12,340" becomes 12.340 and keeps its
// last zero. Spaces, no-break ones included, are dropped, and an exponent is worked out, so
// "-1,25e+1" gives -12.5.
TEST(ParseAmount, ReadsWhatTheUserTyped) {
    struct Case {
        std::string_view typed, want;
    };
    for (const auto& [typed, want] : std::initializer_list<Case>{
             {"1\u00a0234,56", "1234.56"},
             {"\u2212150", "-150"},
             {"12,340", "12.340"},
             {" 1 000 000 ", "1000000"},
             {"\t-0,5\u2009\u3000", "-0.5"},
             {"1.5e3", "1500"},
             {"2E-2", "0.02"},
             {"-1,25e+1", "-12.5"},
         }) {
        SCOPED_TRACE(typed);
        auto got = parse_amount(typed);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->to_string(), want);
    }
}

// The error repeats the text untouched, even when it is empty or only spaces.
TEST(ParseAmount, RefusesWhatIsNoAmountQuotingItAsSent) {
    for (std::string_view typed : {"abc", "1 000 руб", "", "   ", "1e999999999", "1e1000", "1e-40", "1e", "e5", "1,2,3",
                                   "--1", "99999999999999999999999999999999999999999"}) {
        SCOPED_TRACE(typed);
        auto got = parse_amount(typed);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), fmt::format("не сумма: {}", typed));
    }
}

}  // namespace
}  // namespace vornelok::commands::snapshot
