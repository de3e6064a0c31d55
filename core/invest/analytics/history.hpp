// The daily value of a broker account recomputed from its own operations and the stored daily
// closes: roubles on the account and securities at each day's close (bonds at percent of the
// nominal plus accrued coupon interest), one row a calendar day from the first executed operation
// to today.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cbr/rates.hpp"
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
    std::string_view currency;                           // of its closes; empty when unknown
};

using Table = std::unordered_map<std::string, Priced>;
using Row = store::invest_history::Row;

// Rows rounded half-even to two places; "число слишком велико" when a sum leaves the decimal's range.
// Securities of another currency than the rouble count at the Bank of Russia rate of the day and
// are left out on a day without one; an unknown currency counts as it is.
Result<std::vector<Row>> history(const std::vector<model::Operation>& operations, const Table& table,
                                 const cbr::CbrRates& rates, Date today);

// An amount of `currency` in roubles on `day`: roubles and an unknown (empty) currency as they
// are, another currency at the Bank of Russia rate of the day, none without one.
Result<std::optional<Decimal>> in_roubles(const Decimal& amount, std::string_view currency, const cbr::CbrRates& rates,
                                          Date day);

// Accrued coupon interest of one bond on `day`; an unfixed coupon accrues at the latest earlier
// non-zero pay; zero outside every coupon period and on a payment day itself.
Decimal nkd(const std::vector<bond::Coupon>& coupons, Date day);

}  // namespace vornelok::invest::analytics::history
