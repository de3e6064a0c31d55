// An amount the user typed into a command's arguments (a balance, a budget sum): the one reader
// every command uses, so that each accepts and refuses the same texts. The form is a decimal
// number as people type it: blanks of any kind between the digits, a comma or a point before the
// fractional digits, the minus sign or a hyphen; a text that is no plain number but holds an "e"
// or "E" is read in scientific notation ("1e3", "1,5E-2").
#pragma once

#include <string_view>

#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok {

// "1 234,50" → 1234.50 (its scale kept, "10.100" → 10.100); "1e3" → 1000, "1E-2" → 0.01.
// Refusals: "не сумма: {}" with the text as sent (escaped and cut, it may be a megabyte), also for
// a value the decimal cannot hold; "больше двух знаков после запятой". A value too large for
// kopecks passes here: the store that keeps it refuses it with its range.
Result<Decimal> typed_amount(std::string_view typed);

}  // namespace vornelok
