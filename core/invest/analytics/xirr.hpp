// The annualised internal rate of return of dated cash flows, by bisection between −99 % and
// +1000 % a year on a 365-day year counted from the earliest flow. Money put in is negative,
// money coming back (the value held at the end included) positive.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/date.hpp"

namespace vornelok::invest::analytics::xirr {

using Flow = std::pair<Date, double>;

// The rate as a fraction a year (0.125 is 12.5 %); none without both signs or a bracket.
std::optional<double> xirr(const std::vector<Flow>& flows);
// The same rate in percent a year (12.5 is 12.5 %).
std::optional<double> percent(const std::vector<Flow>& flows);

}  // namespace vornelok::invest::analytics::xirr
