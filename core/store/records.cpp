/*
 * Stores and removes balance snapshots, one row per account and day, and reads the account names.
 * User entries and statement balances end in the same upsert in set_snapshot; the statement path
 * first picks the day and runs two lookups that can stop the write. The state lives in the
 * caller's connection, and no function here opens a transaction itself.
 */
#include "core/store/records.hpp"

#include <chrono>

#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::store::records {

namespace {

constexpr std::string_view kUpsertSnapshot = R"sql(
    INSERT INTO snapshot(account, day, amount, note) VALUES (?, ?, ?, ?)
    ON CONFLICT(account, day) DO UPDATE SET amount = excluded.amount, note = excluded.note)sql";

constexpr std::string_view kDeleteSnapshot = R"sql(
    DELETE FROM snapshot WHERE account = ? AND day = ?)sql";

constexpr std::string_view kOtherContract = R"sql(
    SELECT EXISTS(SELECT 1 FROM statement WHERE account = ? AND contract <> ?))sql";

// A null note is compared as '', so it differs from the statement note and counts as the user's; a
// bare NULL <> ? would yield NULL and miss the row.
constexpr std::string_view kUserSnapshot = R"sql(
    SELECT EXISTS(SELECT 1 FROM snapshot WHERE account = ? AND day = ? AND COALESCE(note, '') <> ?))sql";

constexpr std::string_view kAccountNames = R"sql(
    SELECT folder, name FROM account)sql";

template <class... Params>
Result<bool> exists(const sqlite::Connection& db, std::string_view sql, const Params&... params) {
    auto query = TRY(db.prepare(sql));
    TRY(query.bind_all(params...));
    TRY(query.step());
    return TRY(query.integer(0)) != 0;
}

// The balance belongs to the end of its day only when the statement was formed by then;
// otherwise it is the balance the day before began with.
Result<Date> snapshot_day(Date balance_day, std::optional<Date> formed) {
    if (formed && balance_day >= *formed) return balance_day;
    // The day before 1 January of year::min() lies outside what std::chrono::year can hold, so the
    // step back is refused there.
    constexpr Date kEarliest = std::chrono::year::min() / std::chrono::January / 1;
    if (balance_day <= kEarliest) return fail("дата остатка вне диапазона");
    return Date(std::chrono::sys_days(balance_day) - std::chrono::days(1));
}

}  // namespace

Status set_snapshot(const sqlite::Connection& db, std::string_view folder, Date day, const Decimal& amount,
                    std::optional<std::string_view> note) {
    std::int64_t units = TRY(minor(amount));
    return db.run(kUpsertSnapshot, folder, iso(day), units, note);
}

Status delete_snapshot(const sqlite::Connection& db, std::string_view folder, Date day) {
    TRY(db.run(kDeleteSnapshot, folder, iso(day)));
    // changes() speaks of the latest write on the connection, so it is read right after the
    // delete.
    if (db.changes() == 0) return fail("нет остатка {} на {}", text::escape(folder), iso(day));
    return {};
}

Result<std::optional<Date>> statement_snapshot(const sqlite::Connection& db, std::string_view folder,
                                               std::string_view contract, Date balance_day,
                                               std::optional<Date> formed, const Decimal& amount) {
    bool other_contract = TRY(exists(db, kOtherContract, folder, contract));
    // The day is worked out before either answer is used, so a date out of range is an error even
    // for an account that would be skipped.
    Date day = TRY(snapshot_day(balance_day, formed));
    bool entered_by_user = TRY(exists(db, kUserSnapshot, folder, iso(day), kStatementNote));
    if (other_contract || entered_by_user) return std::nullopt;
    TRY(set_snapshot(db, folder, day, amount, kStatementNote));
    return day;
}

Result<std::map<std::string, std::string>> account_names(const sqlite::Connection& db) {
    std::map<std::string, std::string> names;
    auto query = TRY(db.prepare(kAccountNames));
    while (TRY(query.step())) {
        std::string folder = TRY(query.text(0));
        names.insert_or_assign(std::move(folder), TRY(query.text(1)));
    }
    return names;
}

}  // namespace vornelok::store::records
