// The longest period a view walks day by day or month by month: a hundred years. Longer asks come
// from a typo in a year and would only spend time and memory.
#pragma once

#include <string_view>

namespace vornelok::view {

inline constexpr int kMaxPeriodDays = 36'525;
inline constexpr int kMaxPeriodMonths = 1'200;
inline constexpr std::string_view kPeriodTooLong = "период длиннее 100 лет";

}  // namespace vornelok::view
