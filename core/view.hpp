// How every reply to the interface writes an amount: plain decimal text with exactly two
// fractional digits, halves rounded to even, no grouping, no currency ("1234.50", "-0.75").
#pragma once

#include <optional>
#include <string>

#include "core/decimal.hpp"

namespace vornelok::view {

std::string money(const Decimal& amount);
// The same text, or none for no amount (a JSON null in a reply).
std::optional<std::string> money(const std::optional<Decimal>& amount);

}  // namespace vornelok::view
