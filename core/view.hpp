// How every reply to the interface writes an amount: plain decimal text with exactly two
// fractional digits, halves rounded to even, no grouping, no currency ("1234.50", "-0.75").
#pragma once

#include <string>

#include "core/decimal.hpp"

namespace vornelok::view {

std::string money(const Decimal& amount);

}  // namespace vornelok::view
