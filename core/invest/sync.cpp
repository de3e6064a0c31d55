/*
 * The broker's answers are fetched through the Api, saved to the database and turned into each
 * account's value history. sync first walks the accounts, gathering in Uids the instruments they
 * touch, then fetches those instruments, then the bond data, and ends with refresh_history. The
 * order matters: bond data is saved only for an instrument already stored, and the history takes
 * an instrument's kind and currency from its stored row. TRY leaves at the first failure, so later
 * steps do not run. refresh_history can also be called alone, as it finds the traded instruments
 * in the database.
 */
#include "core/invest/sync.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/invest/analytics/history.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/store/invest_history.hpp"

namespace vornelok::invest::sync {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;

// An account with stored operations is read again from this far before its last one, so operations
// that appear or change late within the span are still received.
constexpr seconds kReread = days(30);
// The opening date is a Moscow day but is taken as midnight UTC, three hours too late. An
// operation at 01:00 Moscow time on 10 March is 22:00 UTC on 9 March, and only the extra day
// brings it into the window.
constexpr seconds kBeforeOpening = days(1);
// Closes are asked from a week before the first trade, so that a first day without trading has an
// earlier close to use.
constexpr days kClosesBefore(7);
const Date kNoOpening{std::chrono::year(2015), std::chrono::January, std::chrono::day(1)};

constexpr auto kBondsWithoutData = R"sql(
    SELECT uid FROM invest_instrument WHERE kind = 'bond' AND uid NOT IN (SELECT uid FROM invest_bond))sql";
// The LEFT JOIN keeps instruments that have no stored description; their kind and currency become
// empty texts, which load_instrument treats as neither a currency nor a bond.
constexpr auto kTraded = R"sql(
    SELECT o.instrument, MIN(o.day), COALESCE(i.kind, ''), COALESCE(i.currency, '')
    FROM invest_operation o LEFT JOIN invest_instrument i ON i.uid = o.instrument
    WHERE o.instrument IS NOT NULL AND o.state = 'EXECUTED' GROUP BY o.instrument)sql";

// Uids gathered over all accounts; a set asks for each only once. Bonds holds just those in a
// current portfolio, whose data is fetched again at every synchronisation.
struct Uids {
    std::set<std::string> met;
    std::set<std::string> bonds;
};

Result<wire::Instant> window_start(const store::sqlite::Connection& db, const model::Account& account) {
    if (auto last = TRY(store::invest::last_operation(db, account.id))) return wire::Instant{last->seconds - kReread, last->nanos};
    sys_days opened(account.opened.value_or(kNoOpening));
    return wire::Instant{std::chrono::sys_seconds(opened) - kBeforeOpening, 0};
}

Status sync_account(const store::sqlite::Connection& db, api::Api& api, const model::Account& account,
                    wire::Instant now, const std::string& synced, SyncCounts& counts, Uids& uids) {
    TRY(store::invest::save_account(db, account));
    wire::Instant from = TRY(window_start(db, account));
    auto operations = TRY(api::operations(api, account.id, from, now));
    counts.operations += operations.size();
    for (const auto& op : operations)
        if (op.instrument) uids.met.insert(*op.instrument);
    counts.new_operations += static_cast<std::uint64_t>(TRY(store::invest::save_operations(db, operations)));
    // A closed account ends here with its operations stored. Its bonds therefore reach fetch_bonds
    // only through kBondsWithoutData, once they are known instruments.
    if (account.closed) return {};
    auto portfolio = TRY(api::portfolio(api, account.id));
    TRY(store::invest::save_portfolio(db, portfolio, wire::moscow_day(now), synced));
    counts.positions += portfolio.positions.size();
    for (const auto& position : portfolio.positions) {
        uids.met.insert(position.instrument);
        if (position.kind == "bond") uids.bonds.insert(position.instrument);
    }
    return {};
}

Status fetch_instruments(const store::sqlite::Connection& db, api::Api& api, const std::set<std::string>& uids,
                         SyncCounts& counts) {
    for (const auto& uid : uids) {
        if (TRY(store::invest::known_instrument(db, uid))) continue;
        auto found = TRY(api::instrument(api, uid));
        if (!found) continue;
        TRY(store::invest::save_instrument(db, *found));
        ++counts.instruments;
    }
    return {};
}

Status fetch_bonds(const store::sqlite::Connection& db, api::Api& api, std::set<std::string> uids, SyncCounts& counts) {
    // Stored bonds without reference data join the held ones. The rows are all read before the
    // first save, because saving adds to the table this query looks into.
    auto query = TRY(db.prepare(kBondsWithoutData));
    while (TRY(query.step())) uids.insert(TRY(query.text(0)));
    for (const auto& uid : uids) {
        // A bond the broker never described as an instrument could not be stored.
        if (!TRY(store::invest::known_instrument(db, uid))) continue;
        auto found = TRY(api::bond(api, uid));
        if (!found) continue;
        const auto& [info, coupons, events] = *found;
        if (TRY(store::invest_bonds::save(db, info, coupons, events))) ++counts.bonds;
    }
    return {};
}

// One row of kTraded, filled by position, so the fields must stay in the order of its columns.
struct Traded {
    std::string uid;
    std::string first_day;
    std::string kind;
    std::string currency;
};

// Owns what the history table points to, so it must outlive the table and keep its entries in
// place.
struct Loaded {
    std::map<std::string, std::map<Date, Decimal>> closes;
    std::map<std::string, bond::BondInfo> bonds;
    std::map<std::string, std::vector<bond::Coupon>> coupons;
    std::map<std::string, std::string> currencies;
};

Status load_instrument(const store::sqlite::Connection& db, api::Api& api, const Traded& traded, Date today,
                       Loaded& loaded) {
    Date start;
    if (auto last = TRY(store::invest_history::last_candle(db, traded.uid))) {
        start = Date(sys_days(*last) + days(1));
    } else {
        start = Date(sys_days(TRY(store::parse_iso(traded.first_day))) - kClosesBefore);
    }
    // When today's close is already stored, start is tomorrow and no request is made.
    if (start <= today) {
        auto closes = TRY(api::closes(api, traded.uid, start, today));
        TRY(store::invest_history::save_candles(db, traded.uid, closes));
    }
    loaded.closes[traded.uid] = TRY(store::invest_history::candles(db, traded.uid));
    loaded.currencies[traded.uid] = traded.currency;
    if (traded.kind != "bond") return {};
    auto info = TRY(store::invest_bonds::info(db, traded.uid));
    if (!info) return {};
    loaded.bonds[traded.uid] = std::move(*info);
    loaded.coupons[traded.uid] = TRY(store::invest_bonds::coupons(db, traded.uid));
    return {};
}

}  // namespace

Result<Histories> refresh_history(const store::sqlite::Connection& db, api::Api& api, Date today) {
    std::vector<Traded> traded;
    {
        auto query = TRY(db.prepare(kTraded));
        while (TRY(query.step()))
            traded.push_back(Traded{TRY(query.text(0)), TRY(query.text(1)), TRY(query.text(2)), TRY(query.text(3))});
    }
    Loaded loaded;
    for (const auto& instrument : traded) {
        if (instrument.kind == "currency") continue;
        TRY(load_instrument(db, api, instrument, today, loaded));
    }
    auto rates = TRY(cbr::CbrRates::load(db));
    analytics::history::Table table;
    for (const auto& [uid, closes] : loaded.closes) {
        // Closes and currencies are filled together, as are bonds and coupons, so neither at()
        // below can miss. A bond without stored data keeps null pointers.
        analytics::history::Priced priced{&closes, nullptr, nullptr, loaded.currencies.at(uid)};
        if (auto bond = loaded.bonds.find(uid); bond != loaded.bonds.end()) {
            priced.bond = &bond->second;
            priced.coupons = &loaded.coupons.at(uid);
        }
        table.emplace(uid, priced);
    }
    Histories out;
    // The accounts come from the database, so one the broker no longer lists still has its history
    // rewritten.
    for (const auto& account : TRY(store::invest::accounts(db))) {
        auto operations = TRY(store::invest::operations(db, account.id));
        // The history fails only on a figure past the decimal's range, which the broker's values
        // can reach: that account is left without history, and named, not the synchronisation failed.
        // The reason is kept with the account: the investments page names it until a later
        // synchronisation computes the history.
        auto history = analytics::history::history(operations, table, rates, today);
        std::optional<std::string> why;
        if (!history) {
            why = history.error();
            out.missing.push_back(NoHistory{account.id, account.name.empty() ? account.id : account.name, *why});
        }
        // A failed history becomes an empty list, and saving it with the reason replaces the
        // account's earlier rows.
        auto rows = std::move(history).value_or(std::vector<analytics::history::Row>{});
        TRY(store::invest_history::save_history(db, account.id, rows, why));
        out.rows += rows.size();
    }
    return out;
}

Result<SyncCounts> sync(const store::sqlite::Connection& db, api::Api& api, wire::Instant now) {
    // One instant serves the whole run: it ends every operations window and sets the portfolio's
    // day and the last day of history, even if the run passes midnight.
    std::string synced = wire::time_text(now);
    auto accounts = TRY(api::accounts(api));
    SyncCounts counts;
    Uids uids;
    for (const auto& account : accounts) TRY(sync_account(db, api, account, now, synced, counts, uids));
    counts.accounts = accounts.size();
    TRY(fetch_instruments(db, api, uids.met, counts));
    TRY(fetch_bonds(db, api, uids.bonds, counts));
    Histories histories = TRY(refresh_history(db, api, wire::moscow_day(now)));
    counts.history = histories.rows;
    counts.no_history = std::move(histories.missing);
    return counts;
}

}  // namespace vornelok::invest::sync
