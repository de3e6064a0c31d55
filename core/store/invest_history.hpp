// Daily closes of the traded instruments and, per broker account, the daily value history (money
// and securities) that the synchronisation computes. `securities` answers the securities value of
// the broker accounts linked to one ledger account, which the account views add to its balance.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::invest_history {

using Close = std::pair<Date, Decimal>;

struct Row {
    Date day;
    Decimal cash;
    Decimal securities;

    bool operator==(const Row&) const = default;
};

Result<std::optional<Date>> last_candle(const sqlite::Connection& db, const std::string& uid);
Status save_candles(const sqlite::Connection& db, const std::string& uid, const std::vector<Close>& closes);
Result<std::map<Date, Decimal>> candles(const sqlite::Connection& db, const std::string& uid);
// Replaces the account's whole history, and with it why the history could not be computed
// (`missing`; none when it could).
Status save_history(const sqlite::Connection& db, const std::string& account, const std::vector<Row>& rows,
                    const std::optional<std::string>& missing = std::nullopt);
Result<std::vector<Row>> history(const sqlite::Connection& db, const std::string& account);
// The sum of the latest securities value on or before `day` of every broker account linked to
// `folder`; none when no account is linked or the table does not exist.
Result<std::optional<Decimal>> securities(const sqlite::Connection& db, const std::string& folder, Date day);

}  // namespace vornelok::store::invest_history
