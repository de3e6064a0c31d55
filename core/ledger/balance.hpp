// Balances: the balance of an account at the end of a calendar day, read from the database afresh
// on every call. With balance snapshots the nearest snapshot and the operations between decide;
// without them the statements' opening and closing balances and the operations booked since.
// An underivable balance is absent, which is an answer, not an error. Sweeps to and from a
// deposit of the same account never move a balance.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::balance {

using Db = store::sqlite::Connection;

Result<std::optional<Decimal>> balance(const Db& db, std::string_view account, Date day);
// The account's balance on each of `days`, each the answer `balance` gives, from one read of the
// account's rows: a history or a curve of many days costs one pass, not one set of queries a day.
Result<std::vector<std::optional<Decimal>>> balances(const Db& db, std::string_view account,
                                                     const std::vector<Date>& days);
// The same for each of `accounts`, from one read of the operations for all of them: of the
// database, or of `book_ops` when given, the operations of a book loaded from this database.
Result<std::vector<std::vector<std::optional<Decimal>>>> balances(const Db& db, const std::vector<std::string>& accounts,
                                                                  const std::vector<Date>& days,
                                                                  const std::vector<book::Op>* book_ops = nullptr);

// The balance by statements alone, snapshots ignored, moved to operation-date order.
Result<std::optional<Decimal>> statement_balance(const Db& db, std::string_view account, Date day);
// The statement part of statement_balance, by booking date.
Result<std::optional<Decimal>> statement_booked(const Db& db, std::string_view account, Date day);

// The account's operations dated after `from`, up to and including `to`.
Result<Decimal> sum_ops(const Db& db, std::string_view account, Date from, Date to);
// The contract's operations booked after `from`, up to and including `to`.
Result<Decimal> sum_booked(const Db& db, std::string_view contract, Date from, Date to);
// Moves a booking-date total of `day` to operation-date order: adds what was performed by the
// day but booked later, takes back what was booked by the day but performed later.
Result<Decimal> pending(const Db& db, std::string_view account, Date day);

// The account's snapshots (day, amount), ascending by day.
Result<std::vector<std::pair<Date, Decimal>>> snapshots(const Db& db, std::string_view account);

}  // namespace vornelok::ledger::balance
