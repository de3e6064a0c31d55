// The individual investment account's deduction: the gross income behind a net one, the refund a
// deduction yields against the tax of an income, and one account's figures for the current year
// with the minimum term of accounts opened from 2024.
#pragma once

#include <cstdint>
#include <optional>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/tax.hpp"

namespace vornelok::invest::analytics::iis {

// The whole-rouble gross income G whose G − tax(G) first reaches `net`, by bisection between
// `net` and 2 × `net` + 1000. Never fails; a net of 0 gives 1.
Decimal gross_from_net(const Decimal& net, tax::Scale scale = tax::income_scale());

// The same, or "число слишком велико" when the search's upper end leaves the decimal's range.
Result<Decimal> checked_gross_from_net(const Decimal& net, tax::Scale scale = tax::income_scale());

// tax(income) − tax(income − d), with d the deduction held to 0 … income.
Decimal refund(const Decimal& income, const Decimal& deduction, tax::Scale scale = tax::income_scale());

// The largest contribution of one calendar year that is deducted.
inline const Decimal kYearlyCap{400000};

struct IisFigures {
    std::optional<std::int64_t> term;  // years; accounts opened from 2024 only
    std::optional<Date> opened;
    std::optional<Date> exempt_from;  // the term end, exactly when `term`
    Decimal contributed;
    Decimal left;
    Decimal refund;
    Decimal refund_more;  // what topping up to the cap would add
    Decimal gross;
};

// `contributed`: this year's contributions; `net_salary`: this year's net salary.
// "число слишком велико" when the figures leave the decimal's range.
Result<IisFigures> iis(const std::optional<Date>& opened, const Decimal& contributed, const Decimal& net_salary);

// `day` moved forward by whole years; 29 February becomes 1 March in a common year.
Date add_years(Date day, std::int64_t years);

}  // namespace vornelok::invest::analytics::iis
