/*
 * Stores daily closes per instrument and a daily value history per broker account, and sums
 * securities for a ledger account. The two writers differ: closes accumulate, with a day
 * overwritten when it comes again, while a history is deleted and written anew with the reason for
 * its absence, each in one transaction. The readers differ too: a close that is not a number fails
 * the read, while such a history value counts as zero.
 */
#include "core/store/invest_history.hpp"

#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/text.hpp"

namespace vornelok::store::invest_history {
namespace {

constexpr auto kLastCandle = R"sql(SELECT MAX(day) FROM invest_candle WHERE instrument = ?)sql";
constexpr auto kSaveCandle = R"sql(INSERT OR REPLACE INTO invest_candle(instrument, day, close) VALUES (?, ?, ?))sql";
// No ordering is needed, since the map that collects the rows sorts them by day.
constexpr auto kCandles = R"sql(SELECT day, close FROM invest_candle WHERE instrument = ?)sql";
constexpr auto kDeleteHistory = R"sql(DELETE FROM invest_history WHERE account = ?)sql";
constexpr auto kSaveHistory = R"sql(
    INSERT INTO invest_history(account, day, cash, securities) VALUES (?, ?, ?, ?))sql";
constexpr auto kNoHistory = R"sql(UPDATE invest_account SET no_history = ? WHERE id = ?)sql";
constexpr auto kHistory = R"sql(SELECT day, cash, securities FROM invest_history WHERE account = ? ORDER BY day)sql";
constexpr auto kHistoryTable = R"sql(
    SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'invest_history'))sql";
constexpr auto kLinked = R"sql(SELECT id FROM invest_account WHERE folder = ?)sql";
// Takes the last row not later than the asked day. With rows on 1 and 3 January, asking for 2
// January gives the row of 1 January.
constexpr auto kLatestSecurities = R"sql(
    SELECT day, securities FROM invest_history WHERE account = ? AND day <= ? ORDER BY day DESC LIMIT 1)sql";

// A history row holds figures the synchronisation computed from broker values: any the decimal
// holds, with a broker value's places.
constexpr Domain kComputed = any_value(invest::kWire.places);

// A history row's value: one that does not read is a zero; one refused is named by its account
// and day.
Result<Decimal> history_value(std::string_view text, std::string_view account, std::string_view day) {
    // Parsing first separates the two cases: text that is no number becomes zero, while a number
    // that parses but does not fit the domain goes on to be refused below.
    if (!Decimal::parse(text)) return Decimal();
    auto read = number(text, kComputed);
    if (!read) return fail("история счёта брокера {} {}: {}", text::quote(account), text::quote(day), read.error());
    return read;
}

}  // namespace

Result<std::optional<Date>> last_candle(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kLastCandle));
    TRY(query.bind_all(uid));
    if (!TRY(query.step())) return std::nullopt;
    auto day = TRY(query.optional_text_view(0));
    // MAX over no rows still yields one row holding NULL, so an instrument without closes is
    // recognised here and not by the step above.
    if (!day) return std::nullopt;
    return TRY(parse_iso(*day));
}

Status save_candles(const sqlite::Connection& db, const std::string& uid, const std::vector<Close>& closes) {
    auto tx = TRY(sqlite::Transaction::write(db));
    auto save = TRY(db.prepare(kSaveCandle));
    for (const auto& [day, close] : closes) {
        TRY(save.reset());
        TRY(save.bind_all(uid, iso(day), close.to_string()));
        TRY(save.run());
    }
    return tx.commit();
}

Result<std::map<Date, Decimal>> candles(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kCandles));
    TRY(query.bind_all(uid));
    std::map<Date, Decimal> closes;
    while (TRY(query.step())) {
        std::string_view day_text = TRY(query.text_view(0));
        Date day = TRY(parse_iso(day_text));
        // Held to the broker's own domain, because a close is stored as received and not computed.
        // Any text that `number` refuses fails the whole read.
        auto close = number(TRY(query.text_view(1)), invest::kWire);
        if (!close) return fail("цена бумаги {} {}: {}", text::quote(uid), text::quote(day_text), close.error());
        closes.insert_or_assign(day, *close);
    }
    return closes;
}

Status save_history(const sqlite::Connection& db, const std::string& account, const std::vector<Row>& rows,
                    const std::optional<std::string>& missing) {
    auto tx = TRY(sqlite::Transaction::write(db));
    TRY(db.run(kDeleteHistory, account));
    // Without a reason this binds NULL, which clears one left by an earlier save. It shares the
    // transaction with the rows, so reason and history change together.
    TRY(db.run(kNoHistory, missing, account));
    auto save = TRY(db.prepare(kSaveHistory));
    for (const auto& row : rows) {
        TRY(save.reset());
        TRY(save.bind_all(account, iso(row.day), row.cash.to_string(), row.securities.to_string()));
        TRY(save.run());
    }
    return tx.commit();
}

Result<std::vector<Row>> history(const sqlite::Connection& db, const std::string& account) {
    auto query = TRY(db.prepare(kHistory));
    TRY(query.bind_all(account));
    std::vector<Row> rows;
    while (TRY(query.step())) {
        std::string_view day_text = TRY(query.text_view(0));
        Date day = TRY(parse_iso(day_text));
        Decimal cash = TRY(history_value(TRY(query.text_view(1)), account, day_text));
        Decimal securities = TRY(history_value(TRY(query.text_view(2)), account, day_text));
        rows.push_back(Row{day, cash, securities});
    }
    return rows;
}

// Three outcomes have to stay apart: none when the table or a linked account is absent, zero when
// accounts are linked but have no row by that day, and otherwise the sum.
Result<std::optional<Decimal>> securities(const sqlite::Connection& db, const std::string& folder, Date day) {
    auto table = TRY(db.prepare(kHistoryTable));
    TRY(table.step());
    // Checked before the history query is prepared, because SQLite cannot prepare a statement that
    // names a table which does not exist.
    if (TRY(table.integer(0)) == 0) return std::nullopt;
    auto linked = TRY(db.prepare(kLinked));
    TRY(linked.bind_all(folder));
    std::vector<std::string> accounts;
    while (TRY(linked.step())) accounts.push_back(TRY(linked.text(0)));
    if (accounts.empty()) return std::nullopt;
    auto latest = TRY(db.prepare(kLatestSecurities));
    Decimal sum;
    for (const auto& account : accounts) {
        TRY(latest.reset());
        TRY(latest.bind_all(account, iso(day)));
        // An account whose history starts after `day` adds nothing, and the others still count.
        if (!TRY(latest.step())) continue;
        sum += TRY(history_value(TRY(latest.text_view(1)), account, TRY(latest.text_view(0))));
    }
    return sum;
}

}  // namespace vornelok::store::invest_history
