// The broker store: broker accounts, every broker operation, the instruments met in them and one
// portfolio snapshot (positions and total value) per account and Moscow day. Amounts, prices and
// quantities are decimal text as they arrived; times RFC 3339 in UTC; days "%Y-%m-%d".
// The broker synchronisation is the only writer; each writer is one transaction.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/result.hpp"
#include "core/store.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::invest {

struct Value {
    Date day;
    Decimal total;
    std::string currency;
    std::string synced;  // as stored

    bool operator==(const Value&) const = default;
};

// How optional dates and decimals are bound: "%Y-%m-%d" or decimal text, NULL when absent.
std::optional<std::string> stored(const std::optional<Date>& day);
std::optional<std::string> stored(const std::optional<Decimal>& amount);

// The domain of a broker value: what the wire's units + nano × 10⁻⁹ carry, both parts 64-bit
// integers of either sign, so nine places from −2⁶³ × (1 + 10⁻⁹) to (2⁶³ − 1) × (1 + 10⁻⁹).
inline constexpr std::int64_t kNanoPerUnit = 1'000'000'000;
inline constexpr Domain kWire{
    9, *Decimal::from_parts(Decimal::Mantissa(std::numeric_limits<std::int64_t>::min()) * (kNanoPerUnit + 1), 9),
    *Decimal::from_parts(Decimal::Mantissa(std::numeric_limits<std::int64_t>::max()) * (kNanoPerUnit + 1), 9)};

// A stored broker value: one that does not read as a number is a zero, or none where the value
// may be absent; one outside the wire's domain is refused with its quoted text.
Result<Decimal> value(std::string_view text);
Result<std::optional<Decimal>> value(const std::optional<std::string>& text);
// The same check on a value kept as its text.
Status checked(const std::optional<std::string>& text);

// A broker account as the rest of the program reads it.
struct AccountState {
    std::string id;
    std::string name;
    std::string kind;
    std::optional<std::string> folder;  // the linked ledger account
    std::int64_t operations = 0;        // stored operations, whatever their state
    std::optional<Value> value;         // the latest portfolio value
    std::optional<std::string> no_history;  // why its value history could not be computed

    bool operator==(const AccountState&) const = default;
};

Status save_account(const sqlite::Connection& db, const vornelok::invest::model::Account& account);
// The latest stored operation time; none without operations or when it does not read.
Result<std::optional<vornelok::invest::wire::Instant>> last_operation(const sqlite::Connection& db,
                                                                      const std::string& account);
// Writes the operations, a stored one overwritten whole; answers how many were not stored before.
Result<std::int64_t> save_operations(const sqlite::Connection& db,
                                     const std::vector<vornelok::invest::model::Operation>& operations);
// Replaces the account's positions and value of `day`.
Status save_portfolio(const sqlite::Connection& db, const vornelok::invest::model::Portfolio& portfolio, Date day,
                      const std::string& synced);
Status save_instrument(const sqlite::Connection& db, const vornelok::invest::model::Instrument& instrument);
Result<bool> known_instrument(const sqlite::Connection& db, const std::string& uid);
// The operations of one account, or of all when none is given, in time order.
Result<std::vector<vornelok::invest::model::Operation>> operations(const sqlite::Connection& db,
                                                                   const std::optional<std::string>& account);
// Accounts without an opening date first, then by opening date and name.
Result<std::vector<AccountState>> accounts(const sqlite::Connection& db);

}  // namespace vornelok::store::invest
