/*
 * Builds the report of a period from the book and the stored statements. The period's operations
 * are copied together with their neighbours, classified as one set, and cut back to the period;
 * they are then totalled by currency, flow and category, and rates and coverage gaps are added.
 * Because neighbours are dropped after classification, a leg can keep a `pair` id whose operation
 * is not in the report, and the totals treat such a transfer as unpaired. Errors from pricing or
 * the database end the report early.
 */
#include "core/ledger/report.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "core/store.hpp"
#include "core/sys/pages.hpp"

namespace vornelok::ledger::report {
namespace {

// There is no date filter, because account_gaps needs an account's earliest statement even when it
// lies outside the period. coverage_gaps reads the columns by number, so their order matters.
constexpr auto kStatements = R"sql(
    SELECT account, period_from, covered_to, opening FROM statement)sql";

struct Span {
    Date first;
    Date last;
    std::optional<std::int64_t> opening;
};

Date shift(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days{days}}; }

bool before(const Span& a, const Span& b) {
    // An absent opening sorts before a present one.
    return std::tuple(a.first, a.last, a.opening.has_value(), a.opening.value_or(0)) <
           std::tuple(b.first, b.last, b.opening.has_value(), b.opening.value_or(0));
}

// Walks the sorted spans with `cursor`, the first day not yet accounted for. For 1 to 31 March and
// one statement of 5 to 10 March, the gaps are 1 to 4 and 11 to 31 March; if that statement opens
// with zero, only 11 to 31 March remains. `spans` must not be empty.
std::vector<std::pair<Date, Date>> account_gaps(std::vector<Span> spans, Date start, Date end) {
    std::ranges::sort(spans, before);
    std::vector<std::pair<Date, Date>> gaps;
    Date cursor = start;
    // An absent opening does not equal 0, so it leaves the cursor at `start`. The max keeps a
    // statement from before the period from pulling the cursor back.
    if (spans.front().opening == 0) cursor = std::max(start, spans.front().first);
    for (const Span& span : spans) {
        if (cursor <= end && span.first > cursor)
            gaps.emplace_back(cursor, std::min(shift(span.first, -1), end));
        // The max matters for overlapping spans: a short one nested in a longer one must not move
        // the cursor back and report covered days.
        cursor = std::max(cursor, shift(span.last, 1));
    }
    if (cursor <= end) gaps.emplace_back(cursor, end);
    return gaps;
}

using book::Flow;
using book::Op;

// Equal to kWindowDays in pairs.cpp; a narrower margin would leave out legs that are close enough
// to pair.
constexpr int kMarginDays = 3;  // neighbours that take part in pairing but are not reported

bool within(Date day, Date first, Date last) { return first <= day && day <= last; }

// The operations that take part in the period's classification: those dated or booked within
// the widened period, and those booked near the booking day of any operation of the period, so
// that a late-booked leg still meets its other leg. The period's own operations come first, each
// part in book order; `inside` counts them.
struct Window {
    std::vector<Op> copies;
    std::size_t inside = 0;
};

Window window(const book::Book& book, Date start, Date end) {
    Date from = shift(start, -kMarginDays), to = shift(end, kMarginDays);
    Window w;
    std::vector<Date> booked;  // booking days of the period's operations, ascending
    for (const Op& op : book.ops) {
        if (!within(op.date, start, end)) continue;
        ++w.inside;
        // Only adjacent repeats are dropped and nothing is sorted, so the binary search below
        // relies on the book listing its operations by ascending booking day.
        if (booked.empty() || booked.back() != op.book_date) booked.push_back(op.book_date);
    }
    auto near_booked = [&](Date day) {
        // Finds the first booked day not earlier than `day` − 3 and checks that it is at most
        // `day` + 3. For March, an operation dated 30 March but booked 5 April brings in a leg
        // booked 6 April, which the widened period, ending 3 April, would miss.
        auto it = std::ranges::lower_bound(booked, shift(day, -kMarginDays));
        return it != booked.end() && *it <= shift(day, kMarginDays);
    };
    std::vector<Op> margin;
    for (const Op& op : book.ops)
        if (!within(op.date, start, end) &&
            (within(op.date, from, to) || within(op.book_date, from, to) || near_booked(op.book_date)))
            margin.push_back(op);
    // Copied straight into their places: each copy is written once, into memory touched once.
    w.copies.reserve(w.inside + margin.size());
    // Must follow the reserve, which fixes the buffer's address, and precede the copies, which
    // first touch its memory. The reserved room covers both parts, so no later push moves the
    // buffer.
    sys::prefer_huge_pages(w.copies.data(), w.copies.capacity() * sizeof(Op));
    for (const Op& op : book.ops)
        if (within(op.date, start, end)) w.copies.push_back(op);
    std::ranges::move(margin, std::back_inserter(w.copies));
    return w;
}

// The reference lasts only until the next new currency, since growing the vector may move its
// entries; total() therefore asks again for each operation.
CurrencyTotals& totals_of(Report& report, std::string_view currency) {
    for (auto& [code, totals] : report.totals)
        if (code == currency) return totals;
    return report.totals.emplace_back(std::string(currency), CurrencyTotals{}).second;
}

// An operation without a rouble value still counts in its own currency; it is left out of the
// rouble tally and its currency is noted as missing. With `negate`, a payment of −500 adds 500 and
// a refund of 100 adds −100.
void add_priced(Tally& tally, Tally& tally_rub, std::set<std::string>& missing, const Op& op,
                const std::optional<Decimal>& rub, bool negate) {
    tally.add(op.category, negate ? -op.amount : op.amount);
    if (rub)
        tally_rub.add(op.category, negate ? -*rub : *rub);
    else
        missing.insert(std::string(op.currency()));
}

Status total(Report& report, const book::Book& book, const book::Rates& overrides, std::set<std::string>& missing) {
    std::unordered_set<std::int64_t> ids;
    for (const Op& op : report.ops) ids.insert(op.id);
    // Also true for a leg paired with a neighbour that was cut off after classification: a
    // transfer of 31 March whose other leg is dated 2 April is unpaired in March's report.
    auto pair_outside = [&](const Op& op) { return !op.pair || !ids.contains(*op.pair); };
    // Summed under the book's texts first, so that the report's keys are made once per pair.
    std::map<std::pair<std::string_view, std::string_view>, Decimal> net_by_view;
    for (const Op& op : report.ops) {
        // Taken before internal operations are skipped, so a currency that has nothing else still
        // gets an entry, with zero sums.
        CurrencyTotals& totals = totals_of(report, op.currency());
        if (op.flow == Flow::internal) continue;
        totals.net += op.amount;
        auto [net, added] = net_by_view.try_emplace({op.account(), op.currency()}, op.amount);
        if (!added) net->second += op.amount;
        switch (op.flow) {
            case Flow::spending:
                add_priced(totals.spending, totals.spending_rub, missing, op, TRY(book.rub(op, overrides)), true);
                break;
            case Flow::income:
                add_priced(totals.income, totals.income_rub, missing, op, TRY(book.rub(op, overrides)), false);
                break;
            case Flow::outside:
                add_priced(totals.outside, totals.outside_rub, missing, op, TRY(book.rub(op, overrides)), false);
                break;
            case Flow::conversion: totals.conversions += op.amount; break;
            case Flow::transfer:
                if (pair_outside(op)) totals.unpaired += op.amount;
                break;
            case Flow::unpaired: totals.unpaired += op.amount; break;
            default: break;
        }
    }
    // The views sort in the same order as the strings made from them, so each new key belongs at
    // the end and the hint holds.
    for (const auto& [key, sum] : net_by_view)
        report.net.emplace_hint(report.net.end(), std::pair(std::string(key.first), std::string(key.second)), sum);
    for (const Op& op : report.ops)
        if (op.flow == Flow::unpaired || (op.flow == Flow::transfer && pair_outside(op))) report.unmatched.push_back(op);
    return {};
}

}  // namespace

// Scans the entries instead of keeping them sorted, which preserves the order in which categories
// first appear.
void Tally::add(const SharedText& category, const Decimal& amount) {
    for (auto& [name, sum] : entries)
        if (name == category) {
            sum += amount;
            return;
        }
    entries.emplace_back(category, amount);
}

std::vector<Op> classified(const book::Book& book, Date start, Date end) {
    if (start > end) return {};
    Window w = window(book, start, end);
    book.classify_with(w.copies, book.categories);
    // Relies on the period's operations standing first and on classification keeping their places.
    w.copies.erase(w.copies.begin() + static_cast<std::ptrdiff_t>(w.inside), w.copies.end());
    // The explicit move is needed: a member of a local variable is not moved on return by itself,
    // and the whole vector would be copied.
    return std::move(w.copies);
}

Result<Report> period_report(const store::sqlite::Connection& db, const book::Book& book, Date start, Date end,
                             const book::Rates& overrides) {
    return period_report(db, book, start, end, overrides, classified(book, start, end));
}

// `ops` is taken as it is, so it must be the result of classified() for the same book and days. A
// start after the end gives an empty report that carries just the two dates.
Result<Report> period_report(const store::sqlite::Connection& db, const book::Book& book, Date start, Date end,
                             const book::Rates& overrides, std::vector<Op> ops) {
    Report report;
    report.start = start;
    report.end = end;
    if (start > end) return report;
    report.ops = std::move(ops);
    std::set<std::string> missing;
    TRY(total(report, book, overrides, missing));
    for (const auto& [currency, totals] : report.totals) {
        std::optional<Decimal> rate;
        // An override wins over the book's rate on the last day. A currency with no rate here
        // joins those that total() found unpriced; the set merges repeats and keeps them
        // ascending.
        if (auto it = overrides.find(currency); it != overrides.end())
            rate = it->second;
        else
            rate = book.rates.on(currency, end);
        if (rate)
            report.rates.emplace(currency, *rate);
        else
            missing.insert(currency);
    }
    report.missing.assign(missing.begin(), missing.end());
    report.gaps = TRY(coverage_gaps(db, start, end));
    return report;
}

Result<Gaps> coverage_gaps(const store::sqlite::Connection& db, Date start, Date end) {
    store::sqlite::Query query = TRY(db.prepare(kStatements));
    std::map<std::string, std::vector<Span>> by_account;
    while (TRY(query.step())) {
        std::string account = TRY(query.text(0));
        Span span{
            .first = TRY(store::parse_iso(TRY(query.text(1)))),
            .last = TRY(store::parse_iso(TRY(query.text(2)))),
            .opening = TRY(query.optional_integer(3)),
        };
        by_account[std::move(account)].push_back(span);
    }
    Gaps gaps;
    for (auto& [account, spans] : by_account) {
        auto found = account_gaps(std::move(spans), start, end);
        if (!found.empty()) gaps.emplace(account, std::move(found));
    }
    return gaps;
}

}  // namespace vornelok::ledger::report
