// The personal income tax of one calendar year from the book, the statements and the broker
// storage: the salary restored to gross and its tax, Russian deposit interest against the
// allowance and foreign interest, coupons, dividends and the broker's withheld tax, the
// individual investment account's contributions and refund, what the user pays himself and by
// when, the next-bracket forecast, the total and the notes. Every figure uses the year's scales.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/tax/forecast.hpp"

namespace vornelok::ledger::book {
class Book;
}

namespace vornelok::tax::year {

// A tax the user pays himself.
struct SelfPay {
    std::string what;
    std::string how;
    Decimal amount;
    Date due;
};

struct YearTax {
    std::int32_t year = 0;
    Date as_of;  // the last day whose facts are counted
    Decimal salary_net;
    Decimal salary_gross;
    Decimal salary_tax;
    std::int64_t salary_rate = 0;
    Decimal foreign_interest;
    Decimal foreign_tax;
    Decimal russian_interest;
    std::optional<Decimal> exempt;  // exempt, interest_base and interest_tax: all or none
    std::optional<Decimal> interest_base;
    Decimal coupons;
    Decimal dividends;
    Decimal broker_withheld;
    std::optional<Decimal> interest_tax;
    std::int64_t invest_rate = 0;
    Decimal iis_coupons;
    Decimal iis_contributed;
    Decimal iis_refund;
    std::vector<SelfPay> self_pay;
    std::optional<forecast::RateForecast> forecast;
    Decimal total;
    std::vector<std::string> notes;
};

// Operations count up to today (at most 31 December), the interest to 31 December; "год вне
// диапазона" for a year outside the calendar.
Result<YearTax> year_tax(const store::sqlite::Connection& db, const ledger::book::Book& book, int year, Date today);

}  // namespace vornelok::tax::year
