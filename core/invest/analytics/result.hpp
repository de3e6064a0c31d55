// Broker operation classes: the one place where the broker's type codes are grouped into money
// in, money out, coupons, dividends, taxes and fees.
#pragma once

#include <optional>
#include <string_view>

namespace vornelok::invest::analytics::result {

// "in", "out", "coupon", "dividend", "tax" or "fee"; none for purchases, sales, repayments and
// every other code. Codes compare exactly, case included.
std::optional<std::string_view> class_of(std::string_view code);

}  // namespace vornelok::invest::analytics::result
