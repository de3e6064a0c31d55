#include "core/ledger/report.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>

#include "core/store.hpp"

namespace vornelok::ledger::report {
namespace {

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

std::vector<std::pair<Date, Date>> account_gaps(std::vector<Span> spans, Date start, Date end) {
    std::ranges::sort(spans, before);
    std::vector<std::pair<Date, Date>> gaps;
    Date cursor = start;
    if (spans.front().opening == 0) cursor = std::max(start, spans.front().first);
    for (const Span& span : spans) {
        if (cursor <= end && span.first > cursor)
            gaps.emplace_back(cursor, std::min(shift(span.first, -1), end));
        cursor = std::max(cursor, shift(span.last, 1));
    }
    if (cursor <= end) gaps.emplace_back(cursor, end);
    return gaps;
}

}  // namespace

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
