// The non-taxable amount of a year's Russian deposit interest: 1,000,000 roubles times the
// largest Bank of Russia key rate in force on the first day of a month of the year.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::tax::exempt {

struct Allowance {
    Decimal amount;
    bool is_final = false;  // no later key-rate figure can change it

    bool operator==(const Allowance&) const = default;
};

// From the stored key rates; absent up to 2022 and for a year neither stored nor known.
Result<std::optional<Allowance>> exempt(const store::sqlite::Connection& db, int year, Date today);

// The same from key rates by month ("YYYY-MM", percent), the figure of a month being the rate in
// force on the first day of the next month; "число слишком велико" for a stored rate out of range.
Result<std::optional<Allowance>> from_key_rates(const std::map<std::string, Decimal>& key_rates, int year, Date today);

}  // namespace vornelok::tax::exempt
