// Calendar dates: std::chrono::year_month_day, read and written in the two forms the system uses —
// "%Y-%m-%d" (stored and exchanged) and "%d.%m.%Y" (statements and texts for people). The readers
// are strict: exactly 4/2/2 (or 2/2/4) ASCII digits with the one separator, and the day must exist
// in the calendar (2023-02-29 fails). Their error texts are short Russian causes, meant to follow
// a caller's "не дата {}: {}".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok {

using Date = std::chrono::year_month_day;

namespace date {

Result<Date> parse_ymd(std::string_view text);  // "2024-03-05"
Result<Date> parse_dmy(std::string_view text);  // "05.03.2024"

std::string ymd(Date day);    // "2024-03-05"
std::string dmy(Date day);    // "05.03.2024"
std::string month(Date day);  // "2024-03"

// The local calendar date of the machine.
Date today();

}  // namespace date
}  // namespace vornelok
