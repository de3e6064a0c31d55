#include "core/invest/analytics/iis.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::invest::analytics::iis {
namespace {

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

TEST(GrossFromNet, FindsTheWholeRoubleGross) {
    struct Case { std::string_view net; tax::Scale scale; std::string_view want; };
    for (auto [net, scale, want] : std::initializer_list<Case>{
             {"0", tax::income_scale(), "1"},
             {"100000", tax::income_scale(), "114942"},
             {"2088000", tax::income_scale(), "2400000"},
             {"3132000", tax::scales(2024).income, "3600000"},
             {"870000", tax::income_scale(), "1000000"},
         }) {
        SCOPED_TRACE(net);
        EXPECT_EQ(gross_from_net(dec(net), scale), dec(want));
    }
}

TEST(Refund, TaxOfTheDeductionHeldToTheIncome) {
    struct Case { std::string_view income, deduction, want; };
    for (auto [income, deduction, want] : std::initializer_list<Case>{
             {"1000000", "400000", "52000"},
             {"2600000", "400000", "56000"},  // 200,000 at 15 % and 200,000 at 13 %
             {"300000", "400000", "39000"},
             {"1000000", "-5", "0"},
             {"0", "400000", "0"},
         }) {
        SCOPED_TRACE(income);
        EXPECT_EQ(refund(dec(income), dec(deduction)), dec(want));
    }
}

}  // namespace
}  // namespace vornelok::invest::analytics::iis
