// Period report and coverage gaps: what happened between two days, and which of those days no
// imported statement covers.
#pragma once

#include <map>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/shared_text.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::report {

// Account folder → its uncovered stretches (first day, last day), in day order.
using Gaps = std::map<std::string, std::vector<std::pair<Date, Date>>>;

// The sums of one flow by category name, in the order the names were first added (the empty
// name is a name like any other). The names are the operations' own shared texts.
struct Tally {
    std::vector<std::pair<SharedText, Decimal>> entries;

    void add(const SharedText& category, const Decimal& amount);
};

struct CurrencyTotals {
    Tally income;        // "поступление": amounts in the currency
    Tally spending;      // "трата": negated amounts (refunds count negative)
    Tally income_rub;
    Tally spending_rub;
    Tally outside;       // "вне итогов"
    Tally outside_rub;
    Decimal conversions = Decimal::from_minor(0);
    Decimal unpaired = Decimal::from_minor(0);  // own transfers whose other leg is not in the period
    Decimal net = Decimal::from_minor(0);       // every flow but "внутри"
};

struct Report {
    std::vector<std::pair<std::string, CurrencyTotals>> totals;  // by currency, first appearance
    std::vector<book::Op> unmatched;  // own transfers without their other leg inside the period
    std::vector<std::string> missing;  // currencies without a rouble value, ascending
    std::vector<book::Op> ops;         // the period's operations, classified, in book order
    std::map<std::pair<std::string, std::string>, Decimal> net;  // (account, currency) → sum
    Gaps gaps;
    std::map<std::string, Decimal> rates;  // rate of each currency of `totals` on `end`, where known
    Date start;
    Date end;
};

// Classifies the operations of `start`..`end` (both included) with their neighbours, so that
// transfers and conversions across the period's edges still find their other legs, and totals
// them per currency by flow and category.
Result<Report> period_report(const store::sqlite::Connection& db, const book::Book& book, Date start, Date end,
                             const book::Rates& overrides);
// Its two steps: the period's operations classified (the book alone, no database), then the
// report of those operations. A view may classify on another thread while it reads the database.
std::vector<book::Op> classified(const book::Book& book, Date start, Date end);
Result<Report> period_report(const store::sqlite::Connection& db, const book::Book& book, Date start, Date end,
                             const book::Rates& overrides, std::vector<book::Op> classified);

// The days from `start` to `end` (both included) that no statement of an account covers. An
// account whose earliest statement opens with exactly zero is taken to have been opened by it.
// Accounts without statements, or without a gap, are absent.
Result<Gaps> coverage_gaps(const store::sqlite::Connection& db, Date start, Date end);

}  // namespace vornelok::ledger::report
