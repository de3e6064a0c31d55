// What a bond still pays, per bond: coupons (estimated from the latest known amount where not
// fixed yet), partial repayments of the nominal and the final redemption, optionally cut at the
// call date. Call events themselves pay nothing; the call date acts only as the cut-off.
#pragma once

#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/bond.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::flows {

enum class Kind { coupon, amortization, redemption };

struct Flow {
    Decimal amount;
    Date date;
    Kind kind = Kind::coupon;
    bool estimated = false;

    bool operator==(const Flow&) const = default;
};

// Coupons and events as stored (ascending day); the flows sorted by date, stable. "число слишком
// велико" when the repayments leave the decimal's range.
Result<std::vector<Flow>> future(const bond::BondInfo& info, const std::vector<bond::Coupon>& coupons,
                                 const std::vector<bond::Event>& events, Date today, bool use_call);

}  // namespace vornelok::invest::analytics::flows
