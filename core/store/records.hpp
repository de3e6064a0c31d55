// Balance snapshots (the balance of an account at the end of a day) and the account names the
// book shows. A snapshot noted "остаток из выписки" came from a statement; any other note, or
// none, was entered by the user, and a statement never overwrites such a snapshot.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::records {

// The note of every snapshot written from a statement.
inline constexpr std::string_view kStatementNote = "остаток из выписки";

// Inserts or replaces the snapshot of that account and day.
Status set_snapshot(const sqlite::Connection& db, std::string_view folder, Date day, const Decimal& amount,
                    std::optional<std::string_view> note);
// "нет остатка {} на {}" when there was none.
Status delete_snapshot(const sqlite::Connection& db, std::string_view folder, Date day);
// The snapshot of a statement's dated balance, inside the import's transaction: on the balance
// day when the statement was formed no later than that day, otherwise on the day before. Absent
// when the account also holds statements of another contract or the user entered a snapshot
// for that day.
Result<std::optional<Date>> statement_snapshot(const sqlite::Connection& db, std::string_view folder,
                                               std::string_view contract, Date balance_day,
                                               std::optional<Date> formed, const Decimal& amount);
// Account folder → display name.
Result<std::map<std::string, std::string>> account_names(const sqlite::Connection& db);

}  // namespace vornelok::store::records
