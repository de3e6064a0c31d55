// The daily value of a broker account recomputed from its own operations and the stored daily
// closes: roubles on the account and securities at each day's close (bonds at percent of the
// nominal plus accrued coupon interest), one row a calendar day from the first executed operation
// to today.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/result.hpp"
#include "core/store/invest_history.hpp"

namespace vornelok::invest::analytics::history {

// What values one instrument, borrowed from tables loaded once for the whole computation.
struct Priced {
    const std::map<Date, Decimal>* closes = nullptr;
    const bond::BondInfo* bond = nullptr;                // none: no bond or no reference data
    const std::vector<bond::Coupon>* coupons = nullptr;  // with `bond`, ascending day
};

using Table = std::unordered_map<std::string, Priced>;
using Row = store::invest_history::Row;

// Rows rounded half-even to two places; "число слишком велико" when a sum leaves the decimal's range.
Result<std::vector<Row>> history(const std::vector<model::Operation>& operations, const Table& table, Date today);

// Accrued coupon interest of one bond on `day`; an unfixed coupon accrues at the latest earlier
// non-zero pay; zero outside every coupon period and on a payment day itself.
Decimal nkd(const std::vector<bond::Coupon>& coupons, Date day);

}  // namespace vornelok::invest::analytics::history
