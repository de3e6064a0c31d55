// The Bank of Russia's monthly key rate and year-on-year inflation: read from the Bank's public
// page with the table by month, kept one row per month in `cbr_macro`, and read back as the
// latest month or as the key rate of every stored month.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cbr/fetch.hpp"
#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::cbr::macros {

struct Month {
    std::string month;  // "2025-03"
    Decimal key_rate;   // percent a year, with the page's fractional digits (16,00 → 16.00)
    Decimal inflation;  // percent year on year; may be negative

    bool operator==(const Month&) const = default;
};

// Downloads the table from 1 December two years back to `today` and stores each month, row by
// row (a later row of a month replaces an earlier one). Answers the number of months read.
Result<std::size_t> sync(const store::sqlite::Connection& db, Date today, const fetch::Site& site = {});

// The table rows of the page in page order; a row whose numbers do not read, or lie outside what
// the Bank publishes, is skipped.
std::vector<Month> parse(std::string_view page);

// The newest stored month; absent when there is none or it does not read; refused when a number
// lies outside what the Bank publishes.
Result<std::optional<Month>> latest(const store::sqlite::Connection& db);

// The key rate of every stored month whose rate reads, by month; a rate outside what the Bank
// publishes is refused.
Result<std::map<std::string, Decimal>> key_rates(const store::sqlite::Connection& db);

}  // namespace vornelok::cbr::macros
