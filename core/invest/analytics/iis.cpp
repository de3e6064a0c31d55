#include "core/invest/analytics/iis.hpp"

#include <algorithm>

namespace vornelok::invest::analytics::iis {

namespace {

constexpr std::int64_t kHeadroom = 1000;  // roubles above twice the net where the search starts

// The largest whole number not above `value`.
Decimal floor_whole(const Decimal& value) {
    auto whole = value.round_dp(0, Rounding::HalfEven);
    return whole > value ? whole - Decimal(1) : whole;
}

}  // namespace

Decimal gross_from_net(const Decimal& net, tax::Scale scale) {
    Decimal lo = net;
    Decimal hi = net * Decimal(2) + Decimal(kHeadroom);
    while (hi - lo > Decimal(1)) {
        auto mid = floor_whole((lo + hi) / Decimal(2));
        (mid - tax::progressive(mid, scale) < net ? lo : hi) = mid;
    }
    return hi;
}

Decimal refund(const Decimal& income, const Decimal& deduction, tax::Scale scale) {
    auto d = std::max(std::min(deduction, income), Decimal(0));
    return tax::progressive(income, scale) - tax::progressive(income - d, scale);
}

}  // namespace vornelok::invest::analytics::iis
