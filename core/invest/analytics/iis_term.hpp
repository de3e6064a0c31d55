// The individual investment account carried to its term end: as it is, and topped up to the
// yearly cap every year, each with its rate of return with and without the refunds; and what
// closing it early would cost.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::iis_term {

using Contribution = std::pair<Date, Decimal>;
using RefundEntry = std::pair<int, Decimal>;  // the contribution year and its refund

struct ScenarioFigures {
    Decimal contributed;
    Decimal refunds;
    Decimal value_end;
    Decimal income;  // value_end − contributed
    std::optional<double> xirr_with;     // percent a year
    std::optional<double> xirr_without;  // percent a year
};

struct TermProjection {
    std::optional<double> rate;  // growth, percent a year, as given
    ScenarioFigures as_is;
    ScenarioFigures full;
    Decimal early_cost;
    Date end;
};

// A refund counts on 1 May of the year after its year, or on `end` when that comes first.
// "число слишком велико" when a sum leaves the decimal's range.
Result<ScenarioFigures> scenario(const std::vector<Contribution>& contributions, const std::vector<RefundEntry>& refunds,
                                 const Decimal& value_end, Date end);

// Grows today's value (and the assumed top-ups) at `rate` to `end`; without a rate nothing grows.
Result<TermProjection> term(std::optional<double> rate, const std::vector<Contribution>& contributions,
                            const std::vector<RefundEntry>& refunds, const Decimal& value, const Decimal& full_refund,
                            Date end, Date today);

}  // namespace vornelok::invest::analytics::iis_term
