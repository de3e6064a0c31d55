/*
 * Checks that TRY unwraps a value or returns the error from the enclosing function, and that
 * context leaves values alone.
 */
#include "core/result.hpp"

#include <gtest/gtest.h>

namespace vornelok {
namespace {

Result<int> half(int n) {
    if (n % 2) return fail("нечётное: {}", n);
    return n / 2;
}

Result<int> quarter(int n) {
    int h = TRY(half(n));
    return TRY(half(h));
}

Status even(int n) {
    TRY(half(n));
    return {};
}

TEST(Result, TryPassesValuesAndErrors) {
    EXPECT_EQ(quarter(8).value(), 2);
    // 6 halves to 3, so the second call is the one that fails, and its error names 3.
    EXPECT_EQ(quarter(6).error(), "нечётное: 3");
    EXPECT_TRUE(even(4));
    EXPECT_EQ(even(5).error(), "нечётное: 5");
}

TEST(Result, ContextWrapsOnlyErrors) {
    EXPECT_EQ(context(half(3), "не разобран ({})").error(), "не разобран (нечётное: 3)");
    EXPECT_EQ(context(half(4), "не разобран ({})").value(), 2);
}

}  // namespace
}  // namespace vornelok
