/*
 * Keeps broker accounts, operations, portfolios and instruments in SQLite and reads them back as
 * model records. Amounts are written as decimal text and read through value() or number(), which
 * decide whether a bad text becomes zero, nothing or an error. Writes that span several rows share
 * one transaction, committed as the last step, and TRY passes the first error to the caller before
 * that. Most reads and writes go by column position, so each SQL text and the code that binds or
 * reads it must change together.
 */
#include "core/store/invest.hpp"

#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::store::invest {
namespace {

namespace model = vornelok::invest::model;
namespace wire = vornelok::invest::wire;

// An upsert instead of a replace: for a known id it changes the four listed columns and leaves
// others, such as `folder` and `no_history`, as they are. A replace would delete the row and lose
// them.
constexpr auto kSaveAccount = R"sql(
    INSERT INTO invest_account(id, name, kind, opened, closed) VALUES (?, ?, ?, ?, ?)
    ON CONFLICT(id) DO UPDATE SET name = excluded.name, kind = excluded.kind, opened = excluded.opened,
                                  closed = excluded.closed)sql";
// MAX compares the times as text, so it finds the latest one just as long as they are written in
// one sortable form.
constexpr auto kLastOperation = R"sql(SELECT MAX(time) FROM invest_operation WHERE account = ?)sql";
constexpr auto kOperationExists = R"sql(SELECT EXISTS(SELECT 1 FROM invest_operation WHERE id = ?))sql";
// An operation saved again under the same id is rewritten whole, so a later state or commission
// takes the place of the earlier one.
constexpr auto kSaveOperation = R"sql(
    INSERT OR REPLACE INTO invest_operation(id, account, parent, time, day, kind, state, instrument, payment,
                                            currency, price, commission, quantity, name, description,
                                            payment_unread)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";
constexpr auto kDeletePositions = R"sql(DELETE FROM invest_position WHERE account = ? AND day = ?)sql";
constexpr auto kSavePosition = R"sql(
    INSERT INTO invest_position(account, day, instrument, kind, quantity, average, price, nkd, currency, yield)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";
constexpr auto kSaveValue = R"sql(
    INSERT OR REPLACE INTO invest_value(account, day, total, currency, synced) VALUES (?, ?, ?, ?, ?))sql";
constexpr auto kSaveInstrument = R"sql(
    INSERT OR REPLACE INTO invest_instrument(uid, figi, ticker, class_code, name, kind, currency, nominal,
                                             maturity)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))sql";
constexpr auto kKnownInstrument = R"sql(SELECT EXISTS(SELECT 1 FROM invest_instrument WHERE uid = ?))sql";
// ?1 appears twice but is bound once. NULL makes the first test true for every row and so selects
// all accounts.
constexpr auto kOperations = R"sql(
    SELECT id, account, parent, time, day, kind, state, instrument, payment, currency, price, commission,
           quantity, name, description, payment_unread
    FROM invest_operation WHERE ?1 IS NULL OR account = ?1 ORDER BY time)sql";
// Counting in a subquery keeps accounts that have no operations, with a count of 0; an inner join
// would drop them.
constexpr auto kAccounts = R"sql(
    SELECT id, name, kind, folder, (SELECT COUNT(*) FROM invest_operation o WHERE o.account = a.id), no_history
    FROM invest_account a ORDER BY opened, name)sql";
// Days are ISO texts, so descending text order puts the newest first.
constexpr auto kLatestValue = R"sql(
    SELECT day, total, currency, synced FROM invest_value WHERE account = ? ORDER BY day DESC LIMIT 1)sql";

// A present price or commission that does not read is a present zero.
Result<std::optional<Decimal>> present(std::optional<std::string_view> text) {
    // Null stays absent, while a text that is there but does not parse turns into zero. The
    // optional overload of value() would report both as absent, hence the explicit string_view in
    // the call below.
    if (!text) return std::nullopt;
    return TRY(value(std::string_view(*text)));
}

// Expects a query standing on a row of kOperations; the indexes follow that column list. One
// unreadable field fails the whole record.
Result<model::Operation> operation_row(const sqlite::Query& row) {
    auto time = wire::parse_time(TRY(row.text_view(3)));
    if (!time) return fail("время операции брокера: {}", time.error());
    std::string id = TRY(row.text(0));
    // Puts the operation's id into an amount's error. It holds `id` by reference, so it must be
    // used before `id` is moved into the record below.
    auto named = [&](auto read) -> decltype(read) {
        if (!read) return fail("операция брокера {}: {}", text::quote(id), read.error());
        return read;
    };
    // Read before the record is made: a refusal then leaves nothing half-built.
    Decimal payment = TRY(named(value(TRY(row.text_view(8)))));
    auto price = TRY(named(present(TRY(row.optional_text_view(10)))));
    auto commission = TRY(named(present(TRY(row.optional_text_view(11)))));
    return model::Operation{
        .id = std::move(id),
        .account = TRY(row.text(1)),
        .parent = TRY(row.optional_text(2)),
        .time = *time,
        .day = TRY(parse_iso(TRY(row.text_view(4)))),
        .kind = TRY(row.text(5)),
        .state = TRY(row.text(6)),
        .instrument = TRY(row.optional_text(7)),
        .payment = payment,
        .currency = TRY(row.text(9)),
        .price = price,
        .commission = commission,
        .quantity = TRY(row.integer(12)),
        .name = TRY(row.text(13)),
        .description = TRY(row.text(14)),
        .payment_unread = TRY(row.integer(15)) != 0,
    };
}

Result<std::optional<Value>> latest_value(const sqlite::Connection& db, const std::string& account) {
    auto query = TRY(db.prepare(kLatestValue));
    TRY(query.bind_all(account));
    // An account with no saved value is a normal result, not an error.
    if (!TRY(query.step())) return std::nullopt;
    std::string_view day_text = TRY(query.text_view(0));
    Date day = TRY(parse_iso(day_text));
    // Calls number() directly, so a total that does not parse is an error here; value() would
    // quietly turn it into zero.
    auto total = number(TRY(query.text_view(1)), kWire);
    if (!total) return fail("стоимость портфеля {} {}: {}", text::quote(account), text::quote(day_text), total.error());
    return Value{day, *total, TRY(query.text(2)), TRY(query.text(3))};
}

}  // namespace

Result<Decimal> value(std::string_view text) {
    // Two different outcomes: text that is no decimal at all counts as zero, while a decimal that
    // number() refuses under kWire is returned as an error.
    if (!Decimal::parse(text)) return Decimal();
    return number(text, kWire);
}

Result<std::optional<Decimal>> value(const std::optional<std::string>& text) {
    // Here absent and unparsable texts both give nothing, not zero. A decimal refused by number()
    // is still an error.
    if (!text || !Decimal::parse(*text)) return std::nullopt;
    return TRY(value(std::string_view(*text)));
}

Status checked(const std::optional<std::string>& text) {
    // The value is dropped and the error kept, so this fails just for a decimal that number()
    // refuses; absent or unparsable text passes.
    TRY(value(text));
    return {};
}

// Both overloads turn an absent value into an empty optional for binding, so the save functions
// can treat dates and amounts alike.
std::optional<std::string> stored(const std::optional<Date>& day) {
    if (!day) return std::nullopt;
    return iso(*day);
}

std::optional<std::string> stored(const std::optional<Decimal>& amount) {
    if (!amount) return std::nullopt;
    return amount->to_string();
}

Status save_account(const sqlite::Connection& db, const model::Account& account) {
    return db.run(kSaveAccount, account.id, account.name, account.kind, stored(account.opened),
                  stored(account.closed));
}

Result<std::optional<wire::Instant>> last_operation(const sqlite::Connection& db, const std::string& account) {
    auto query = TRY(db.prepare(kLastOperation));
    TRY(query.bind_all(account));
    if (!TRY(query.step())) return std::nullopt;
    auto latest = TRY(query.optional_text_view(0));
    // MAX gives one row even when the account has no operations, with null in it, so this is the
    // check that catches the empty case. A stored time that does not parse gives the same empty
    // answer, not an error.
    if (!latest) return std::nullopt;
    auto time = wire::parse_time(*latest);
    if (!time) return std::nullopt;
    return *time;
}

Result<std::int64_t> save_operations(const sqlite::Connection& db, const std::vector<model::Operation>& operations) {
    // Returns before a transaction is opened, so an empty batch takes no write lock.
    if (operations.empty()) return 0;
    auto tx = TRY(sqlite::Transaction::write(db));
    auto exists = TRY(db.prepare(kOperationExists));
    auto save = TRY(db.prepare(kSaveOperation));
    std::int64_t added = 0;
    for (const auto& op : operations) {
        TRY(exists.reset());
        TRY(exists.bind_all(op.id));
        TRY(exists.step());
        // Asked before the save, since afterwards the id would exist in any case. An id repeated
        // within the batch counts once: the second lookup sees the row the first one wrote.
        if (TRY(exists.integer(0)) == 0) ++added;
        // Ends the lookup before the write to the same table. Both statements are prepared once
        // and reset for each operation.
        TRY(exists.reset());
        TRY(save.reset());
        TRY(save.bind_all(op.id, op.account, op.parent, wire::time_text(op.time), iso(op.day), op.kind, op.state,
                          op.instrument, op.payment.to_string(), op.currency, stored(op.price),
                          stored(op.commission), op.quantity, op.name, op.description, op.payment_unread ? 1 : 0));
        TRY(save.run());
    }
    TRY(tx.commit());
    return added;
}

Status save_portfolio(const sqlite::Connection& db, const model::Portfolio& portfolio, Date day,
                      const std::string& synced) {
    auto tx = TRY(sqlite::Transaction::write(db));
    // Clears the day first, so a position that is no longer in the portfolio does not linger from
    // an earlier save of that day. With no positions the day ends up empty, and the total is still
    // written.
    TRY(db.run(kDeletePositions, portfolio.account, iso(day)));
    auto save = TRY(db.prepare(kSavePosition));
    for (const auto& p : portfolio.positions) {
        TRY(save.reset());
        TRY(save.bind_all(portfolio.account, iso(day), p.instrument, p.kind, p.quantity.to_string(),
                          stored(p.average), stored(p.price), stored(p.nkd), p.currency, stored(p.yield)));
        TRY(save.run());
    }
    TRY(db.run(kSaveValue, portfolio.account, iso(day), portfolio.total.to_string(), portfolio.currency, synced));
    return tx.commit();
}

Status save_instrument(const sqlite::Connection& db, const model::Instrument& i) {
    return db.run(kSaveInstrument, i.uid, i.figi, i.ticker, i.class_code, i.name, i.kind, i.currency,
                  stored(i.nominal), stored(i.maturity));
}

Result<bool> known_instrument(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kKnownInstrument));
    TRY(query.bind_all(uid));
    // EXISTS yields one row whether or not the uid is found, so the step's result needs no check,
    // just its error.
    TRY(query.step());
    return TRY(query.integer(0)) != 0;
}

Result<std::vector<model::Operation>> operations(const sqlite::Connection& db,
                                                 const std::optional<std::string>& account) {
    auto query = TRY(db.prepare(kOperations));
    // An empty optional has to reach the query as null, which selects every account.
    TRY(query.bind(1, account));
    std::vector<model::Operation> list;
    while (TRY(query.step())) list.push_back(TRY(operation_row(query)));
    return list;
}

Result<std::vector<AccountState>> accounts(const sqlite::Connection& db) {
    auto query = TRY(db.prepare(kAccounts));
    std::vector<AccountState> list;
    while (TRY(query.step())) {
        // Filled by position in the order of kAccounts. The empty sixth member is the value, which
        // is set in the loop below.
        list.push_back(AccountState{TRY(query.text(0)), TRY(query.text(1)), TRY(query.text(2)),
                                    TRY(query.optional_text(3)), TRY(query.integer(4)), std::nullopt,
                                    TRY(query.optional_text(5))});
    }
    // Runs after the account list has been read to its end, with one query for each account. An
    // unreadable value in one account fails the whole call.
    for (auto& account : list) account.value = TRY(latest_value(db, account.id));
    return list;
}

}  // namespace vornelok::store::invest
