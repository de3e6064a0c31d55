// An amount the user typed into a command's arguments (a balance, a budget sum): the one reader
// every command uses, so that each accepts and refuses the same texts. The form is a plain
// decimal number as people type it: blanks of any kind between the digits, a comma or a point
// before at most two fractional digits, the minus sign or a hyphen; no exponent.
#pragma once

#include <string_view>

#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok {

// "1 234,50" → 1234.50 (its scale kept, "10.100" → 10.100). Refusals: "не сумма: {}" with the
// text as sent (escaped and cut, it may be a megabyte), "больше двух знаков после запятой".
Result<Decimal> typed_amount(std::string_view typed);

}  // namespace vornelok
