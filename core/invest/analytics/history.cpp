/*
 * Replays executed operations day by day into a rouble balance and a count of pieces per
 * instrument, and prices the holdings at the end of each day. A price is the latest close known by
 * that day; for a bond it is turned from percent into money and the accrued coupon is added, and
 * other currencies are then converted to roubles. Balance and counts carry over from one day to
 * the next, so operations must be applied in time order.
 */
#include "core/invest/analytics/history.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/invest/analytics/number.hpp"

namespace vornelok::invest::analytics::history {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

const Decimal kDefaultNominal(1000);
const Decimal kHundred(100);

bool any_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
    return std::ranges::find(kinds, kind) != kinds.end();
}

// Failures are left in `status`, which a later success does not reset, so the caller can apply a
// whole day's operations and check once.
void apply(const model::Operation& op, Decimal& cash, std::map<std::string, std::int64_t>& holdings, Status& status) {
    // An operation in another currency leaves the cash alone but still changes the holding below.
    if (op.currency == "RUB") {
        auto sum = number::add(cash, op.payment);
        if (!sum) status = std::unexpected(sum.error());
        else cash = *sum;
    }
    if (!op.instrument) return;
    // An instrument not seen before starts at zero pieces. A sale without an earlier purchase
    // makes the count negative, and its value is then subtracted from the securities.
    std::int64_t& held = holdings[*op.instrument];
    bool overflow = false;
    if (any_of(op.kind, {"BUY", "BUY_CARD", "BUY_MARGIN", "INPUT_SECURITIES"}))
        overflow = __builtin_add_overflow(held, op.quantity, &held);
    else if (any_of(op.kind, {"SELL", "SELL_CARD", "SELL_MARGIN", "OUTPUT_SECURITIES"}))
        overflow = __builtin_sub_overflow(held, op.quantity, &held);
    else if (op.kind == "BOND_REPAYMENT_FULL")
        held = 0;
    if (overflow) status = fail(std::string(number::kTooLarge));
}

// The value of `quantity` pieces on `day`; none without a close on or before it.
Result<std::optional<Decimal>> value(const Priced& priced, std::int64_t quantity, Date day) {
    if (priced.closes == nullptr) return std::nullopt;
    // upper_bound finds the first close after `day`, so the one before it is the latest on or
    // before `day`. A Sunday is thus priced at Friday's close when nothing newer is stored.
    auto after = priced.closes->upper_bound(day);
    if (after == priced.closes->begin()) return std::nullopt;
    Decimal price = std::prev(after)->second;
    if (priced.bond != nullptr) {
        Decimal nominal = priced.bond->nominal.value_or(kDefaultNominal);
        // A close of 98.5 with a nominal of 1000 becomes 985 per bond before the accrued interest
        // is added.
        auto per_cent = price.checked_mul(nominal).and_then([](Decimal d) { return d.checked_div(kHundred); });
        if (!per_cent) return fail(std::string(number::kTooLarge));
        static const std::vector<bond::Coupon> none;
        price = TRY(number::add(*per_cent, nkd(priced.coupons ? *priced.coupons : none, day)));
    }
    return TRY(number::mul(price, Decimal(quantity)));
}

}  // namespace

Result<std::optional<Decimal>> in_roubles(const Decimal& amount, std::string_view currency, const cbr::CbrRates& rates,
                                          Date day) {
    if (currency.empty() || currency == "RUB") return amount;
    auto rate = rates.on(currency, day);
    // A missing rate is an empty value and not an error, so the caller can leave out one holding
    // and go on with the rest.
    if (!rate) return std::nullopt;
    return TRY(number::mul(amount, *rate));
}

Decimal nkd(const std::vector<bond::Coupon>& coupons, Date day) {
    // Carries the last non-zero pay forward through the list, which is why the coupons must be in
    // ascending order.
    Decimal latest;
    for (const auto& c : coupons) {
        if (!c.pay.is_zero()) latest = c.pay;
        // A period of zero or less counts as one day, which keeps the division below from dividing
        // by zero.
        std::int64_t length = std::max<std::int64_t>(c.period, 1);
        sys_days end(c.day);
        sys_days start = end - days(length);
        // The start day belongs to the period and the payment day does not. A coupon of 35 over
        // 182 days ending 10 April 2025 starts on 10 October 2024; on 10 January 2025, 92 days
        // have passed and 35 × 92 / 182 ≈ 17.69 has accrued.
        if (sys_days(day) < start || sys_days(day) >= end) continue;
        Decimal elapsed((sys_days(day) - start).count());
        auto accrued = latest.checked_mul(elapsed).and_then([&](Decimal d) { return d.checked_div(Decimal(length)); });
        // An overflow here yields zero accrued interest instead of an error.
        return accrued.value_or(Decimal());
    }
    return Decimal();
}

Result<std::vector<Row>> history(const std::vector<model::Operation>& operations, const Table& table,
                                 const cbr::CbrRates& rates, Date today) {
    std::vector<const model::Operation*> kept;
    for (const auto& op : operations)
        if (op.state == "EXECUTED") kept.push_back(&op);
    // Stable, so operations with the same time keep their input order.
    std::ranges::stable_sort(kept, {}, [](const model::Operation* op) { return op->time; });
    std::vector<Row> rows;
    if (kept.empty() || today < kept.front()->day) return rows;
    Decimal cash;
    std::map<std::string, std::int64_t> holdings;
    Status status;
    size_t next = 0;
    for (sys_days day(kept.front()->day); day <= sys_days(today); day += days(1)) {
        while (next < kept.size() && sys_days(kept[next]->day) <= day) apply(*kept[next++], cash, holdings, status);
        TRY(status);
        Decimal securities;
        for (const auto& [uid, quantity] : holdings) {
            if (quantity == 0) continue;
            auto priced = table.find(uid);
            if (priced == table.end()) continue;
            auto worth = TRY(value(priced->second, quantity, Date(day)));
            if (worth) worth = TRY(in_roubles(*worth, priced->second.currency, rates, Date(day)));
            if (worth) securities = TRY(number::add(securities, *worth));
        }
        // Rounding touches the row alone; the running cash keeps its full precision, so rounding
        // errors do not add up over the days.
        rows.push_back(Row{Date(day), cash.round_dp(2), securities.round_dp(2)});
    }
    return rows;
}

}  // namespace vornelok::invest::analytics::history
