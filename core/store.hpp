// The one form of everything that crosses the database boundary: dates are stored as
// "%Y-%m-%d" text, amounts as integers of hundredths, and database failures read "база: {}".
// No store, ledger or view formats a stored date, a stored amount or a database error otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::store {

// "2024-03-05": every stored date and every date bound as a query parameter.
std::string iso(Date day);
// Reads a stored date; "не дата {}: {}" with the quoted text (never trimmed) and the cause.
Result<Date> parse_iso(std::string_view text);
// The amount in hundredths, halves to even: 0.015 → 2; "сумма в пределах i64" beyond int64.
Result<std::int64_t> minor(const Decimal& amount);
// What a stored number's column holds: at most `places` digits after the point, from `least` to
// `most`, both included. A column's domain is what its source can send; a value outside it is
// refused where it is read, never used as a figure.
struct Domain {
    int places;
    Decimal least;
    Decimal most;
    std::string_view below = kTooLarge;  // the cause of a value under `least`
};
// Any value the decimal holds, with at most `places` digits after the point: a column the program
// fills with figures it computed.
constexpr Domain any_value(int places) {
    return {places, *Decimal::from_parts(Decimal::kSmallest, 0), *Decimal::from_parts(Decimal::kLargest, 0)};
}
// Reads a stored number into its column's domain; "не число {}: {}" with the quoted text and the
// cause.
Result<Decimal> number(std::string_view text, const Domain& domain);
// The same check on a value read from a source before it is stored, quoting the value.
Status within(const Decimal& value, const Domain& domain);
// "база: {}" with the database layer's own message.
std::string db_err(std::string_view message);

}  // namespace vornelok::store
