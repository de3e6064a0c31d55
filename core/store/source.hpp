// Payout sources in the party table: reading them, parsing their payout-day texts ("5,20") and
// setting a party's payout settings.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/budget/payouts.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::source {

// Day numbers separated by spaces, commas or semicolons, each 1..31 with an optional "+";
// ascending without repeats. "день выплаты 1–31: {}" names the first part that is not a day,
// escaped and cut (`text::escape`).
Result<std::vector<std::uint8_t>> parse_days(std::string_view text);
// The parties marked as payout sources, by label (byte order), with their ids.
Result<std::vector<std::pair<std::int64_t, ::vornelok::budget::payouts::Source>>> source_parties(const sqlite::Connection& db);
Result<std::vector<::vornelok::budget::payouts::Source>> sources(const sqlite::Connection& db);
// Whether party `party` is a payout source and on which days ("" for none); the owner's own
// transfers are never distributed.
Status set(const sqlite::Connection& db, std::int64_t party, bool distribute, std::string_view days);

}  // namespace vornelok::store::source
