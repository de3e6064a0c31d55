#include "core/tax/exempt.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/cbr/macros.hpp"
#include "core/tax.hpp"

namespace vornelok::tax::exempt {

namespace {

constexpr int kLastYearWithout = 2022;
constexpr std::int64_t kLimit = 1'000'000;  // roubles the key rate applies to

// Key rates to fall back on when no month of the year is stored: the largest rate in force on a
// month's first day (in 2024 that is 21 %, from 1 November).
constexpr std::array<std::pair<int, int>, 4> kKnownRates{{{2023, 15}, {2024, 21}, {2025, 21}, {2026, 16}}};

// A stored key rate is not bounded: the product is checked.
Result<Decimal> amount_at(const Decimal& rate) {
    return (TRY(in_range(Decimal(kLimit).checked_mul(rate))) / Decimal(100)).round_dp(2, Rounding::HalfEven);
}

// The month whose stored figure is the rate in force on the first day of month `m` of `year`.
std::string key_of(int year, unsigned m) {
    return m == 1 ? fmt::format("{}-12", year - 1) : fmt::format("{}-{:02}", year, m - 1);
}

}  // namespace

Result<std::optional<Allowance>> from_key_rates(const std::map<std::string, Decimal>& key_rates, int year, Date today) {
    if (year <= kLastYearWithout || !calendar_year(year)) return std::nullopt;
    std::optional<Decimal> largest;
    bool every_month = true;
    for (unsigned m = 1; m <= 12; ++m) {
        Date first = std::chrono::year(year) / std::chrono::month(m) / 1;
        auto rate = key_rates.find(key_of(year, m));
        if (rate == key_rates.end() || today < first) {
            every_month = false;
            continue;
        }
        if (!largest || *largest < rate->second) largest = rate->second;
    }
    if (largest) return Allowance{TRY(amount_at(*largest)), every_month};
    for (auto [known_year, rate] : kKnownRates) {
        if (known_year == year) return Allowance{TRY(amount_at(Decimal(rate))), year < static_cast<int>(today.year())};
    }
    return std::nullopt;
}

Result<std::optional<Allowance>> exempt(const store::sqlite::Connection& db, int year, Date today) {
    return from_key_rates(TRY(cbr::macros::key_rates(db)), year, today);
}

}  // namespace vornelok::tax::exempt
