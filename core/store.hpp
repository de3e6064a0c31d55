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
// The digits after the point a stored number's column holds: the book's money is kept in
// hundredths, a broker's values as units + nano × 10⁻⁹.
inline constexpr int kMoneyPlaces = 2;
inline constexpr int kBrokerPlaces = 9;
// No stored number reaches this either way: it is past what a book's rouble values may be.
inline constexpr std::int64_t kMostStored = 1'000'000'000'000'000'000;
// Reads a stored number into its column's domain: at most `places` digits after the point and
// within kMostStored; "не число {}: {}" with the quoted text and the cause.
Result<Decimal> number(std::string_view text, int places);
// "база: {}" with the database layer's own message.
std::string db_err(std::string_view message);

}  // namespace vornelok::store
