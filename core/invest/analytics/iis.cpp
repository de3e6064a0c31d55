/*
 * Works out the tax refund and minimum term of an investment account from its opening date, this
 * year's contributions and the net salary. The net salary is first turned back into a gross income
 * by bisection. A refund is then the difference between the tax on that income with and without
 * the deduction, once for the actual contribution and once for the full cap.
 */
#include "core/invest/analytics/iis.hpp"

#include <algorithm>
#include <chrono>

#include "core/invest/analytics/number.hpp"

namespace vornelok::invest::analytics::iis {

namespace {

constexpr int kTermsFrom = 2024;        // accounts opened earlier have no minimum term
constexpr std::int64_t kHeadroom = 1000;  // roubles above twice the net where the search starts

// The largest whole number not above `value`.
Decimal floor_whole(const Decimal& value) {
    // Half-even rounding may go up, so a result above the value is taken back by one: 3.5 rounds
    // to 4 and becomes 3, while 2.5 already rounds to 2.
    auto whole = value.round_dp(0, Rounding::HalfEven);
    return whole > value ? whole - Decimal(1) : whole;
}

// 5 years for accounts opened 2024 to 2026, one more each year to 2030, 10 from 2031.
std::int64_t term_years(int opened_year) {
    if (opened_year <= 2026) return 5;
    // 2027 gives 6 years and 2030 gives 9.
    if (opened_year <= 2030) return opened_year - 2021;
    return 10;
}

}  // namespace

Decimal gross_from_net(const Decimal& net, tax::Scale scale) {
    Decimal lo = net;
    Decimal hi = net * Decimal(2) + Decimal(kHeadroom);
    // `lo` moves up to a gross whose after-tax amount falls short of `net`, and `hi` moves down to
    // one that reaches it. Hence `hi` is the answer once they are at most one rouble apart. This
    // needs the after-tax amount to grow with the gross.
    while (hi - lo > Decimal(1)) {
        auto mid = floor_whole((lo + hi) / Decimal(2));
        (mid - tax::progressive(mid, scale) < net ? lo : hi) = mid;
    }
    return hi;
}

Result<Decimal> checked_gross_from_net(const Decimal& net, tax::Scale scale) {
    // Computes the search's upper end just to catch an overflow; the result is dropped, because
    // the bisection itself uses unchecked arithmetic.
    TRY(number::add(TRY(number::mul(net, Decimal(2))), Decimal(kHeadroom)));
    return gross_from_net(net, scale);
}

Decimal refund(const Decimal& income, const Decimal& deduction, tax::Scale scale) {
    // A deduction above the income gives back the whole tax, and a negative one gives back
    // nothing.
    auto d = std::max(std::min(deduction, income), Decimal(0));
    return tax::progressive(income, scale) - tax::progressive(income - d, scale);
}

Date add_years(Date day, std::int64_t years) {
    Date moved = (day.year() + std::chrono::years(years)) / day.month() / day.day();
    // Moving by whole years can produce an invalid date just from 29 February: 29 February 2024
    // plus 5 years becomes 1 March 2029.
    if (moved.ok()) return moved;
    return moved.year() / std::chrono::March / 1;
}

Result<IisFigures> iis(const std::optional<Date>& opened, const Decimal& contributed, const Decimal& net_salary) {
    IisFigures f;
    f.opened = opened;
    f.contributed = contributed;
    f.gross = TRY(checked_gross_from_net(net_salary));
    // With 150000 contributed, 250000 is left, and `refund_more` is the refund on 400000 less the
    // one on 150000. Contributions above the cap earn nothing more and leave zero.
    Decimal base = std::min(contributed, kYearlyCap);
    f.left = std::max(TRY(number::sub(kYearlyCap, contributed)), Decimal());
    f.refund = refund(f.gross, base);
    f.refund_more = refund(f.gross, kYearlyCap) - f.refund;
    if (opened && static_cast<int>(opened->year()) >= kTermsFrom) {
        f.term = term_years(static_cast<int>(opened->year()));
        f.exempt_from = add_years(*opened, *f.term);
    }
    return f;
}

}  // namespace vornelok::invest::analytics::iis
