// The capital history: on sampled days of a period, the balance of every account with
// statements, with the securities of linked broker accounts, in roubles at the Bank of Russia
// rate of the day. About 150 points whatever the length of the period, plus its last day.
#pragma once

#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"
#include "core/view/overview.hpp"

namespace vornelok::view::capital {

struct CapitalPoint {
    std::string day = {};
    std::string rub = {};
    std::vector<std::string> missing = {};  // accounts left out: no balance or no rate that day
    bool unknown = false;
    std::vector<overview::CurrencyTotal> by_currency = {};  // RUB first
};

Result<std::vector<CapitalPoint>> capital(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                          Date start, Date end);

void to_json(Json& out, const CapitalPoint& v);

}  // namespace vornelok::view::capital
