/*
 * Builds one daily series out of the stored rows of all accounts. It first gathers every day on
 * which some account has a row, then walks those days in ascending order, moving one cursor per
 * account and one iterator over the net deposits. Both only move forward, so the walk must never
 * step back to an earlier day.
 */
#include "core/view/invest_history.hpp"

#include <map>
#include <set>

#include "core/date.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/result.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_history.hpp"
#include "core/view.hpp"

namespace vornelok::view::invest_history {
namespace {

namespace number = invest::analytics::number;
using Row = store::invest_history::Row;

// Net roubles put in per day: executed deposits positive, withdrawals negative.
Result<std::map<Date, Decimal>> net_by_day(const store::sqlite::Connection& db) {
    std::map<Date, Decimal> net;
    for (const auto& op : TRY(store::invest::operations(db, std::nullopt))) {
        if (op.state != "EXECUTED" || op.currency != "RUB") continue;
        auto kind = invest::analytics::result::class_of(op.kind);
        if (kind != "in" && kind != "out") continue;
        // A day's first operation starts from the zero Decimal that operator[] creates.
        // Withdrawals are added too, so their payment must already be negative.
        net[op.day] = TRY(number::add(net[op.day], op.payment));
    }
    return net;
}

// One account's rows, read up to each day of the series in turn.
struct Cursor {
    // Must be in ascending day order, or at() stops too early. Once the rows run out, the last one
    // stands for all later days.
    std::vector<Row> rows;
    std::size_t next = 0;

    // The latest row on or before `day`; none before the account's first row.
    const Row* at(Date day) {
        while (next < rows.size() && rows[next].day <= day) ++next;
        return next == 0 ? nullptr : &rows[next - 1];
    }
};

}  // namespace

Result<std::vector<HistoryPoint>> history(const store::sqlite::Connection& db) {
    std::vector<Cursor> accounts;
    std::set<Date> days;
    for (const auto& account : TRY(store::invest::accounts(db))) {
        auto rows = TRY(store::invest_history::history(db, account.id));
        if (rows.empty()) continue;
        for (const auto& row : rows) days.insert(row.day);
        accounts.push_back(Cursor{std::move(rows)});
    }
    auto net = TRY(net_by_day(db));
    auto pending = net.begin();
    Decimal invested;
    std::vector<HistoryPoint> points;
    points.reserve(days.size());
    for (Date day : days) {
        Decimal cash, securities;
        for (auto& account : accounts) {
            const Row* row = account.at(day);
            if (!row) continue;
            cash = TRY(number::add(cash, row->cash));
            securities = TRY(number::add(securities, row->securities));
        }
        // Also takes in deposits made on days without a row: one on the 2nd is counted at the 5th
        // if that is the next day listed.
        for (; pending != net.end() && pending->first <= day; ++pending)
            invested = TRY(number::add(invested, pending->second));
        // The sum is taken before rounding, so value can differ by a kopeck from the printed cash
        // plus securities.
        points.push_back(HistoryPoint{date::ymd(day), money(TRY(number::add(cash, securities))), money(cash),
                                      money(securities), money(invested)});
    }
    return points;
}

void to_json(Json& out, const HistoryPoint& v) {
    out = Json{{"day", v.day},
               {"value", v.value},
               {"cash", v.cash},
               {"securities", v.securities},
               {"invested", v.invested}};
}

}  // namespace vornelok::view::invest_history
