/*
 * Builds a bond's future payments from its stored coupons and events. Coupons go in first, then
 * the "MTY" events draw down a running remainder of the nominal, and what is left falls due at the
 * cut-off or at maturity. Both lists must be in ascending day order, because the latest paid
 * coupon is searched from the back and the last event kept is taken as the final repayment.
 */
#include "core/invest/analytics/flows.hpp"

#include <algorithm>
#include <optional>

namespace vornelok::invest::analytics::flows {
namespace {

// The latest coupon with an amount paid today or earlier.
std::optional<Decimal> last_paid(const std::vector<bond::Coupon>& coupons, Date today) {
    for (auto it = coupons.rbegin(); it != coupons.rend(); ++it)
        if (!it->pay.is_zero() && it->day <= today) return it->pay;
    return std::nullopt;
}

bool ahead(Date day, Date today, const std::optional<Date>& cut) { return day > today && (!cut || day <= *cut); }

}  // namespace

Result<std::vector<Flow>> future(const bond::BondInfo& info, const std::vector<bond::Coupon>& coupons,
                                 const std::vector<bond::Event>& events, Date today, bool use_call) {
    std::optional<Date> cut;
    // A call date of today or earlier sets no cut-off, so the flows then run on to maturity.
    if (use_call && info.call_date && *info.call_date > today) cut = info.call_date;
    std::vector<Flow> out;
    std::optional<Decimal> known = last_paid(coupons, today);
    for (const auto& c : coupons) {
        if (!ahead(c.day, today, cut)) continue;
        if (!c.pay.is_zero()) {
            out.push_back(Flow{c.pay, c.day, Kind::coupon, false});
            // Later unfixed coupons repeat the nearest fixed one before them: pays of 30, 0, 35, 0
            // come out as 30, 30 estimated, 35, 35 estimated.
            known = c.pay;
        } else if (known && !known->is_zero()) {
            out.push_back(Flow{*known, c.day, Kind::coupon, true});
        }
    }
    Decimal remaining = info.nominal.value_or(Decimal());
    std::vector<const bond::Event*> kept;
    for (const auto& e : events)
        if (e.kind == "MTY" && ahead(e.day, today, cut)) kept.push_back(&e);
    for (size_t i = 0; i < kept.size(); ++i) {
        const bond::Event& e = *kept[i];
        bool last = i + 1 == kept.size();
        Decimal amount;
        // Capping at the remainder keeps the repayments within the nominal. With a nominal of
        // 1000, events of 300 and 700 give an amortization of 300 and a redemption of 700. An
        // event without an amount is skipped unless it is the last, which takes the whole
        // remainder.
        if (e.pay) amount = std::min(*e.pay, remaining);
        else if (last) amount = remaining;
        if (amount.is_zero()) continue;
        remaining = TRY(in_range(remaining.checked_sub(amount)));
        out.push_back(Flow{amount, e.day, last && remaining.is_zero() ? Kind::redemption : Kind::amortization, false});
    }
    // Covers bonds without repayment events and those cut at a call, where the events after it
    // were dropped and the unpaid nominal falls due on the call date.
    if (!remaining.is_zero()) {
        std::optional<Date> end = cut ? cut : info.maturity;
        if (end && *end > today) out.push_back(Flow{remaining, *end, Kind::redemption, false});
    }
    // Stability keeps a coupon ahead of the principal paid on the same day, since coupons were
    // pushed first.
    std::ranges::stable_sort(out, {}, &Flow::date);
    return out;
}

}  // namespace vornelok::invest::analytics::flows
