// The broker's wire encodings: 64-bit integers that arrive as JSON strings or numbers, money and
// quotations as {units, nano}, and RFC 3339 instants. Broker days are Moscow dates: UTC + 3 h all
// year. An instant keeps whole seconds and nanoseconds apart so that any year the text can name,
// the 0001 placeholder included, fits.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::invest::wire {

// A moment in UTC with the precision the broker sent.
struct Instant {
    std::chrono::sys_seconds seconds{};
    std::int32_t nanos = 0;  // 0..999 999 999

    auto operator<=>(const Instant&) const = default;
};

// "2024-03-31T21:30:00Z", "…t21:30:00.5+03:00": a date, 'T' or 't', a time with 1–9 fraction
// digits, and 'Z', 'z' or ±hh:mm. The error is a short Russian cause with the quoted text.
Result<Instant> parse_time(std::string_view text);
// "2024-03-31T21:30:00+00:00", a fraction only when not zero, in 3, 6 or 9 digits, the fewest
// that hold it exactly: stored times then sort as text in time order.
std::string time_text(Instant instant);

// The calendar date of the instant's UTC clock time plus 3 hours.
Date moscow_day(Instant instant);
// The Moscow clock time of the instant, "%H:%M".
std::string moscow_time(Instant instant);

std::optional<std::int64_t> integer(const nlohmann::json& value);
// units + nano × 10⁻⁹, exact and normalised; nothing when not an object or a part does not read.
std::optional<Decimal> decimal(const nlohmann::json& value);

}  // namespace vornelok::invest::wire
