// The personal income tax's building blocks: the tax of an amount over a bracket scale, the
// scales in force in a year, and the deposit interest of a year split into Russian and foreign
// interest with the year's non-taxable allowance. Tax is whole roubles, halves away from zero.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::book {
class Book;
}

namespace vornelok::tax {

// One row of a scale: the percent up to `bound` roubles; only the last row may lack a bound.
struct Bracket {
    std::optional<std::int64_t> bound;
    std::int64_t percent;
};

using Scale = std::span<const Bracket>;

// Wages and foreign interest from 2025: 13 % to 2.4 million, then 15, 18, 20 and 22 %.
Scale income_scale();
// Russian deposit interest above the allowance, coupons and dividends from 2025: 13 %, 15 % above 2.4 million.
Scale interest_scale();

// The scales in force in a year: the two above from 2025; from 2021 to 2024 one scale for both
// (13 %, 15 % above 5 million); up to 2020 a flat 13 %.
struct Scales {
    Scale income;
    Scale interest;
};
Scales scales(int year);

// The tax of `base` over the scale in whole roubles; 0 for a base of 0 or less.
Decimal progressive(const Decimal& base, Scale scale);

// The index of the row `amount` lies in, bounds strict: an amount equal to a bound lies in the
// next row. Brackets named to the user count this way; `progressive` taxes a bound at the lower rate.
std::size_t row_of(const Decimal& amount, Scale scale);
// The percent of that row.
std::int64_t rate(const Decimal& amount, Scale scale);

// Deposit interest of a year in roubles.
struct InterestTax {
    Decimal russian;              // accounts at banks other than "freedom"
    Decimal foreign;              // accounts of "freedom", the one foreign bank
    std::optional<Decimal> exempt;  // the year's allowance, when known
    bool exempt_final = false;
};

// "год вне диапазона" for a year whose first and last days are no calendar dates.
Result<InterestTax> interest_tax(const store::sqlite::Connection& db, const ledger::book::Book& book, int year,
                                 Date today);

// The years a tax year may be: its days and the next year's due dates are written "%Y-%m-%d"
// with four digits, as every date the program stores or answers.
inline constexpr int kFirstTaxYear = 1;
inline constexpr int kLastTaxYear = 9998;
// The year as a calendar year, or "год вне диапазона".
Result<std::chrono::year> calendar_year(int year);

}  // namespace vornelok::tax
