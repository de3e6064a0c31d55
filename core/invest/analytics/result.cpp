/*
 * Sums a broker account's executed operations by class and derives its profit and yearly rate.
 * class_of() decides which sum a payment joins, and result() adds the payments up in one pass.
 * Only deposits, withdrawals and the closing value enter the rate, because coupons, taxes and fees
 * already show in that value.
 */
#include "core/invest/analytics/result.hpp"

#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/xirr.hpp"

namespace vornelok::invest::analytics::result {
namespace {

constexpr double kPercent = 100.0;

}  // namespace

std::optional<std::string_view> class_of(std::string_view code) {
    if (code.starts_with("INPUT") || code == "INP_MULTI") return "in";
    if (code.starts_with("OUTPUT") || code == "OUT_MULTI") return "out";
    if (code == "COUPON") return "coupon";
    if (code == "DIVIDEND" || code == "DIV_EXT" || code == "DIVIDEND_TRANSFER") return "dividend";
    // The dividend codes above are matched whole, so DIVIDEND_TAX gets past them and lands here.
    if (code.contains("TAX")) return "tax";
    if (code.contains("FEE") || code.contains("COMMISSION")) return "fee";
    return std::nullopt;
}

Result<AccountResult> result(const std::vector<model::Operation>& operations, const Decimal& value, Date day) {
    AccountResult r;
    r.value = value;
    std::vector<xirr::Flow> flows;
    for (const auto& op : operations) {
        if (op.state != "EXECUTED") continue;
        auto kind = class_of(op.kind);
        if (!kind) continue;
        // The rate is seen from the investor's side: a deposit of 1000 becomes −1000.
        double flow = -number::to_double(op.payment).value_or(0.0);
        if (*kind == "in") {
            r.invested = TRY(number::add(r.invested, op.payment));
            flows.emplace_back(op.day, flow);
            if (!r.since || op.day < *r.since) r.since = op.day;
        } else if (*kind == "out") {
            // Withdrawals arrive as negative payments, so subtracting −200 raises the total
            // withdrawn by 200.
            r.withdrawn = TRY(number::sub(r.withdrawn, op.payment));
            flows.emplace_back(op.day, flow);
        } else if (*kind == "coupon") {
            r.coupons = TRY(number::add(r.coupons, op.payment));
        } else if (*kind == "dividend") {
            r.dividends = TRY(number::add(r.dividends, op.payment));
        } else if (*kind == "tax") {
            r.taxes = TRY(number::add(r.taxes, op.payment));
        } else {
            r.fees = TRY(number::add(r.fees, op.payment));
        }
    }
    // Treats the account as if it were cashed out in full on the given day.
    flows.emplace_back(day, number::to_double(value).value_or(0.0));
    r.total = TRY(number::sub(TRY(number::add(value, r.withdrawn)), r.invested));
    r.price = r.total;
    // Taxes and fees are normally negative, so subtracting them adds them back: 100 − 30 + 4 + 1 =
    // 75.
    for (const Decimal* part : {&r.coupons, &r.dividends, &r.taxes, &r.fees}) r.price = TRY(number::sub(r.price, *part));
    if (!r.invested.is_zero()) {
        auto share = r.total.checked_div(r.invested);
        r.total_pct = (share ? number::to_double(*share).value_or(0.0) : 0.0) * kPercent;
    }
    if (auto rate = xirr::xirr(flows)) r.xirr = *rate * kPercent;
    return r;
}

}  // namespace vornelok::invest::analytics::result
