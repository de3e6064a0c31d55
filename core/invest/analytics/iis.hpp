// The individual investment account's deduction: the gross income behind a net one, and the
// refund a deduction yields against the tax of an income.
#pragma once

#include "core/decimal.hpp"
#include "core/tax.hpp"

namespace vornelok::invest::analytics::iis {

// The whole-rouble gross income G whose G − tax(G) first reaches `net`, by bisection between
// `net` and 2 × `net` + 1000. Never fails; a net of 0 gives 1.
Decimal gross_from_net(const Decimal& net, tax::Scale scale = tax::income_scale());

// tax(income) − tax(income − d), with d the deduction held to 0 … income.
Decimal refund(const Decimal& income, const Decimal& deduction, tax::Scale scale = tax::income_scale());

}  // namespace vornelok::invest::analytics::iis
