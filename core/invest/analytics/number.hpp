// The one crossing between exact decimals and doubles in the investment analytics: amounts stay
// Decimal, yields, shares and durations are doubles, and each figure is converted once. Both ways
// go through the shortest exact text, so no locale and no binary rounding of our own is involved.
#pragma once

#include <optional>

#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::number {

// The double nearest to the decimal.
std::optional<double> to_double(const Decimal& value);
// The same, 0.0 for a decimal without a double value: how amounts enter rate computations.
double as_double(const Decimal& value);
// The double's shortest text, rounded half-even to at most `places` digits (and the decimal
// scale limit); none for NaN, infinities and magnitudes the decimal cannot hold.
std::optional<Decimal> from_double(double value, int places = Decimal::kMaxScale);

// part ÷ whole × 100 taken exactly before the one conversion (70 ÷ 1000 × 100 is 7.0, not
// 7.000000000000001); none for a zero whole, 0.0 for a quotient the decimal cannot hold.
std::optional<double> percent(const Decimal& part, const Decimal& whole);

// The error text of an overflowing exact computation.
using vornelok::kTooLarge;

// Checked arithmetic for sums of outside figures: an overflow is an error, never an abort.
Result<Decimal> add(const Decimal& a, const Decimal& b);
Result<Decimal> sub(const Decimal& a, const Decimal& b);
Result<Decimal> mul(const Decimal& a, const Decimal& b);

}  // namespace vornelok::invest::analytics::number
