/*
 * Groups incoming operations into payouts per source and foresees the coming paydays from them.
 * detect sorts the operations by date and adds each to the newest fitting payout of its source or
 * starts a new one; a source with days matches by nominal payday, one without by a short gap. The
 * resulting list, oldest first, feeds estimate and expected, which match payouts to paydays by
 * nominal date rather than by the day money arrived.
 */
#include "core/budget/payouts.hpp"

#include <algorithm>
#include <chrono>

#include "core/budget.hpp"

namespace vornelok::budget::payouts {

namespace {

using ledger::book::Flow;
using ledger::book::Op;

constexpr int kJoinDays = 3;  // operations of a source without payout days this close are one payout

int days_between(Date from, Date to) {
    return static_cast<int>((std::chrono::sys_days{to} - std::chrono::sys_days{from}).count());
}

void join(Payout& payout, const Op& op) {
    payout.first = std::min(payout.first, op.date);
    payout.last = std::max(payout.last, op.date);
    payout.amount += op.amount;
    ++payout.count;
    std::string account(op.account());
    if (std::ranges::find(payout.accounts, account) == payout.accounts.end()) payout.accounts.push_back(account);
}

Payout start(const Source& source, const Op& op, std::optional<Date> nominal) {
    return Payout{source.label, {std::string(op.account())}, op.amount, 1, op.date, op.date, nominal};
}

// The newest payout of `party` that `fits`, or null.
template <class Fits>
Payout* newest(std::vector<Payout>& payouts, const std::string& party, Fits fits) {
    // Walks backwards so the latest payout wins. The pointer goes into the vector and is good only
    // until the next push_back.
    for (auto it = payouts.rbegin(); it != payouts.rend(); ++it)
        if (it->party == party && fits(*it)) return &*it;
    return nullptr;
}

bool paid(const std::vector<Payout>& payouts, const std::string& party, Date nominal) {
    // A payout without a nominal date never equals a payday, so it cannot mark one as paid.
    return std::ranges::any_of(payouts, [&](const Payout& p) { return p.party == party && p.nominal == nominal; });
}

}  // namespace

std::vector<Date> candidates(Date date, const Days& days) {
    std::vector<Date> out;
    std::chrono::year_month month = date.year() / date.month();
    for (int offset : {-1, 0, 1})
        for (std::uint8_t day : days) out.push_back(clamp_day(month + std::chrono::months{offset}, day));
    std::ranges::sort(out);
    out.erase(std::ranges::unique(out).begin(), out.end());
    return out;
}

Date next_nominal(Date date, const Days& days) {
    for (Date candidate : candidates(date, days))
        if (candidate > date) return candidate;
    Date next_month = (date.year() / date.month() + std::chrono::months{1}) / 1;
    for (Date candidate : candidates(next_month, days))
        if (candidate > date) return candidate;
    return next_month;  // unreachable with days in 1…31: the following month always has a later payday
}

Date nominal(Date date, const Days& days) {
    std::optional<Date> best;
    // Candidates ascend, so <= lets the later of two equally near days win: 3 March with days 1
    // and 5 is 2 days from each and gives the 5th. days must not be empty, or best would stay
    // unset.
    for (Date candidate : candidates(date, days))
        if (!best || std::abs(days_between(date, candidate)) <= std::abs(days_between(date, *best))) best = candidate;
    return *best;
}

std::vector<Payout> detect(const std::vector<Op>& ops, const std::vector<Source>& sources) {
    std::vector<const Op*> incoming;
    for (const Op& op : ops)
        if (op.flow == Flow::income && op.amount > Decimal(0)) incoming.push_back(&op);
    // The gap rule below needs ascending dates: after a payout on the 17th, an operation on the
    // 10th would have a gap of -7 and be joined. Stability keeps same-day operations in input
    // order, which sets the order of accounts.
    std::ranges::stable_sort(incoming, {}, [](const Op* op) { return op->date; });
    std::vector<Payout> payouts;
    for (const Op* op : incoming) {
        auto source = std::ranges::find(sources, op->party(), &Source::label);
        if (source == sources.end()) continue;
        if (!source->days.empty()) {
            Date day = nominal(op->date, source->days);
            Payout* payout = newest(payouts, source->label, [&](const Payout& p) { return p.nominal == day; });
            if (payout)
                join(*payout, *op);
            else
                payouts.push_back(start(*source, *op, day));
        } else {
            // The gap runs from the payout's last operation, so receipts on the 1st, 4th and 7th
            // chain into one payout.
            Payout* payout = newest(payouts, source->label,
                                    [&](const Payout& p) { return days_between(p.last, op->date) <= kJoinDays; });
            if (payout)
                join(*payout, *op);
            else
                payouts.push_back(start(*source, *op, std::nullopt));
        }
    }
    std::ranges::stable_sort(payouts, {}, &Payout::first);
    return payouts;
}

std::optional<Decimal> estimate(const std::vector<Payout>& payouts, std::string_view party, std::optional<Date> nominal) {
    const Payout* last = nullptr;
    const Payout* same_day = nullptr;
    for (const Payout& p : payouts) {
        if (p.party != party) continue;
        last = &p;
        if (nominal && p.nominal && p.nominal->day() == nominal->day()) same_day = &p;
    }
    const Payout* chosen = same_day ? same_day : last;
    if (!chosen) return std::nullopt;
    return chosen->amount;
}

std::vector<Expected> expected(const std::vector<Source>& sources, const std::vector<Payout>& payouts, Date today) {
    std::vector<Expected> out;
    for (const Source& source : sources) {
        if (source.days.empty()) continue;
        Date payday = nominal(today, source.days);
        // The weekend shift is used just for the comparison with today; stepping goes on from the
        // nominal date. Stepping from Friday the 13th would find Sunday the 15th again. Each step
        // moves forward and the payouts are finite, so the loop ends.
        while (weekday_on_or_before(payday) < today || paid(payouts, source.label, payday))
            payday = next_nominal(payday, source.days);
        out.push_back({source.label, payday});
        out.push_back({source.label, next_nominal(payday, source.days)});
    }
    std::ranges::stable_sort(out, {}, &Expected::date);
    return out;
}

}  // namespace vornelok::budget::payouts
