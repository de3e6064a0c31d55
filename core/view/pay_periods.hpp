// The pay periods the period picker offers: each from one salary payout to the day before the
// next, the last one to today or to the day before the expected next payout.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/budget/payouts.hpp"
#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::view::pay_periods {

struct PayPeriodView {
    std::string start;
    std::string end;
    std::string source;  // "" when the periods come from salary operations without a source
    std::optional<std::string> nominal;
};

// The periods of the whole book; without any payout source, of its salary operations.
std::vector<PayPeriodView> periods_of(const ledger::book::Book& book,
                                      const std::vector<budget::payouts::Source>& sources, Date today);
Result<std::vector<PayPeriodView>> pay_periods(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                               Date today);

nlohmann::ordered_json to_json(const PayPeriodView& view);
nlohmann::ordered_json to_json(const std::vector<PayPeriodView>& views);

}  // namespace vornelok::view::pay_periods
