// Broker operation classes: the one place where the broker's type codes are grouped into money
// in, money out, coupons, dividends, taxes and fees; and the result of a broker account over its
// executed operations and its current value.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/model.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::result {

// "in", "out", "coupon", "dividend", "tax" or "fee"; none for purchases, sales, repayments and
// every other code. Codes compare exactly, case included.
std::optional<std::string_view> class_of(std::string_view code);

struct AccountResult {
    Decimal invested;
    Decimal withdrawn;
    Decimal value;
    Decimal coupons;
    Decimal dividends;
    Decimal taxes;
    Decimal fees;
    Decimal total;  // value + withdrawn − invested
    Decimal price;  // total less coupons, dividends, taxes and fees
    std::optional<double> total_pct;
    std::optional<double> xirr;  // percent a year
    std::optional<Date> since;   // the earliest executed deposit
};

// "число слишком велико" when a sum leaves the decimal's range.
Result<AccountResult> result(const std::vector<model::Operation>& operations, const Decimal& value, Date day);

}  // namespace vornelok::invest::analytics::result
