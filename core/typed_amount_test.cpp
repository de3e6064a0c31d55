#include "core/typed_amount.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vornelok {
namespace {

TEST(TypedAmount, ReadsWhatPeopleTypeKeepingItsScale) {
    struct Case {
        std::string_view typed, want;
    };
    for (const auto& [typed, want] : std::initializer_list<Case>{
             {"1 234,50", "1234.50"},
             {"1\u00a0234,56", "1234.56"},
             {"1\u00a0234\u202f567.5", "1234567.5"},
             {"\u2212150", "-150"},
             {"12,340", "12.340"},
             {"10.100", "10.100"},
             {" 1 000 000 ", "1000000"},
             {"\t-0,5\u2009\u3000", "-0.5"},
             {".5", "0.5"},
         }) {
        SCOPED_TRACE(typed);
        auto got = typed_amount(typed);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->to_string(), want);
    }
}

TEST(TypedAmount, RefusesWhatIsNoAmountQuotingItAsSent) {
    for (std::string_view typed : {"abc", "1 000 руб", "", "   ", "1e3", "1E+3", "1e-2", "1,2,3", "--1", "+5",
                                   "99999999999999999999999999999999999999999"}) {
        SCOPED_TRACE(typed);
        auto got = typed_amount(typed);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), fmt::format("не сумма: {}", typed));
    }
    EXPECT_EQ(typed_amount("10.123").error(), "больше двух знаков после запятой");
    EXPECT_EQ(typed_amount("12,345").error(), "больше двух знаков после запятой");
    // A megabyte is quoted cut; a line break or a quote is shown escaped.
    std::string megabyte(1 << 20, '9');
    megabyte += "x";
    EXPECT_EQ(typed_amount(megabyte).error(), fmt::format("не сумма: {}…", std::string(100, '9')));
    EXPECT_EQ(typed_amount("1\n\"2").error(), "не сумма: 1\\n\\\"2");
}

}  // namespace
}  // namespace vornelok
