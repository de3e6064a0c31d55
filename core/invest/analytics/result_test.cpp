/*
 * Checks how class_of() sorts broker codes, including near misses that must stay without a class.
 */
#include "core/invest/analytics/result.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::invest::analytics::result {
namespace {

TEST(ClassOf, GroupsBrokerTypeCodes) {
    struct Case { std::string_view code; std::optional<std::string_view> want; };
    // INPU and lower-case coupon show that neither a partial code nor another case matches.
    // DIVIDEND_TAX must be a tax although it begins like a dividend, and BOND_REPAYMENT has no
    // class because it moves money inside the account.
    for (auto [code, want] : std::initializer_list<Case>{
             {"INPUT", "in"}, {"INPUT_SECURITIES", "in"}, {"INP_MULTI", "in"}, {"INPU", std::nullopt},
             {"OUTPUT", "out"}, {"OUTPUT_SECURITIES", "out"}, {"OUT_MULTI", "out"},
             {"COUPON", "coupon"}, {"coupon", std::nullopt},
             {"DIVIDEND", "dividend"}, {"DIV_EXT", "dividend"}, {"DIVIDEND_TRANSFER", "dividend"},
             {"DIVIDEND_TAX", "tax"}, {"BOND_TAX", "tax"}, {"TAX", "tax"},
             {"BROKER_FEE", "fee"}, {"SERVICE_COMMISSION", "fee"},
             {"BUY", std::nullopt}, {"SELL", std::nullopt}, {"BOND_REPAYMENT", std::nullopt},
         }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(class_of(code), want);
    }
}

}  // namespace
}  // namespace vornelok::invest::analytics::result
