/*
 * Feeds texts to typed_amount and compares the decimal's written form or the exact refusal.
 * Accepted texts are checked through to_string, so a lost trailing zero fails as surely as a wrong
 * value. Refusals fall into two groups by message: no readable number, and more than two
 * fractional digits. The last cases use megabyte inputs, where the quoted text must be cut.
 */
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
    // The two-digit rule compares values, so "12,340" passes with its third digit a zero. In
    // "12.5e-1" one place plus one from the exponent gives scale 2, hence 1.25.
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
             // scientific notation, in a text that is no plain number
             {"1e3", "1000"},
             {"1E+3", "1000"},
             {"1E-2", "0.01"},
             {"1,5e1", "15"},
             {"\u2212 2.50E2", "-250"},
             {"12.5e-1", "1.25"},
             {"1e20", "100000000000000000000"},
             {"0e999999999", "0"},
             {"0.00e-999999999", "0.0000000000000000000000000000"},
             {"100000000000000000000000000000000000000e-38", "1"},
             {"1.7014118346046923173168730371588410572e38", "170141183460469231731687303715884105720"},
             {"0.000000000000000000000000000000000000001e39", "1"},
         }) {
        SCOPED_TRACE(typed);
        auto got = typed_amount(typed);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->to_string(), want);
    }
}

TEST(TypedAmount, RefusesWhatIsNoAmountQuotingItAsSent) {
    // The mantissa's length is judged before the exponent: the last text is refused for its digits
    // although e-10 would bring its value into range.
    for (std::string_view typed : {"abc", "1 000 руб", "", "   ", "1,2,3", "--1", "+5",
                                   "99999999999999999999999999999999999999999", "e3", "1e", "1e+", "1e3.5", "1e--3",
                                   "+1e3", "1e3e3", ".e3", "1x3", "1e999999999", "-1e999999999", "1e-999999999",
                                   "1e39", "1.7014118346046923173168730371588410573e38", "1e-29",
                                   "99999999999999999999999999999999999999999e-10"}) {
        SCOPED_TRACE(typed);
        auto got = typed_amount(typed);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), fmt::format("не сумма: {}", typed));
    }
    EXPECT_EQ(typed_amount("10.123").error(), "больше двух знаков после запятой");
    EXPECT_EQ(typed_amount("12,345").error(), "больше двух знаков после запятой");
    EXPECT_EQ(typed_amount("1e-3").error(), "больше двух знаков после запятой");
    // The smallest scale the decimal holds: it is read, then refused for its places, while "1e-29"
    // above is no amount at all.
    EXPECT_EQ(typed_amount("1e-28").error(), "больше двух знаков после запятой");
    // A megabyte is quoted cut; a line break or a quote is shown escaped.
    std::string megabyte(1 << 20, '9');
    megabyte += "x";
    EXPECT_EQ(typed_amount(megabyte).error(), fmt::format("не сумма: {}…", std::string(100, '9')));
    EXPECT_EQ(typed_amount("1\n\"2").error(), "не сумма: 1\\n\\\"2");
    // An exponent a megabyte long, or a mantissa of a megabyte of zeros, is read in one pass.
    std::string far = "1e" + std::string(1 << 20, '9');
    EXPECT_EQ(typed_amount(far).error(), fmt::format("не сумма: 1e{}…", std::string(98, '9')));
    // 1048577 places less the exponent 1048578 leave scale -1, so the single digit 1 gains one
    // zero: 10.
    std::string zeros = "0." + std::string(1 << 20, '0') + "1e1048578";
    EXPECT_EQ(typed_amount(zeros)->to_string(), "10");
}

}  // namespace
}  // namespace vornelok
