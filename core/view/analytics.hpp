// Analytics of a period: income, spending, money outside the totals and own transfers without a
// pair by calendar month; spending and income categories month by month with their main
// counterparties; the capital curve; the currencies without a rouble value. All in roubles.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/capital.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::analytics {

struct MonthView {
    std::string month = {};
    std::string start = {};
    std::string end = {};
    bool partial = false;
    std::string income_rub = {};
    std::string spending_rub = {};
    std::string outside_rub = {};
    std::string unmatched_in_rub = {};
    std::string unmatched_out_rub = {};
};

struct Merchant {
    std::string name = {};
    std::string rub = {};
    std::uint64_t count = 0;
};

struct CategorySeries {
    std::string name = {};
    std::optional<std::string> code = {};
    bool by_party = false;
    std::vector<std::string> months = {};
    std::string total = {};
    std::string average = {};
    std::vector<Merchant> top = {};
    std::optional<Merchant> rest = {};
};

struct Analytics {
    std::string start = {};
    std::string end = {};
    std::vector<MonthView> months = {};
    std::vector<CategorySeries> spending = {};
    std::vector<CategorySeries> income = {};
    std::vector<capital::CapitalPoint> capital = {};
    std::vector<std::string> missing_rates = {};
};

// One counterparty of a category: its sum and number of operations.
struct Party {
    std::string name = {};
    Decimal sum = Decimal::from_minor(0);
    std::uint64_t count = 0;
};

// One category of one side: a value per month and its counterparties in first-met order.
struct Acc {
    std::string name = {};
    std::vector<Decimal> months = {};
    std::vector<Party> parties = {};
};

// `anonymised` names counterparties without a label by the processed text, not the statement's.
Result<Analytics> analytics(const store::sqlite::Connection& db, const ledger::book::Book& book, Date start, Date end,
                            bool anonymised);

Date month_start(Date day);
Date next_month(Date day);

std::vector<CategorySeries> series(const std::vector<Acc>& side, const ledger::book::Book& book,
                                   const std::vector<bool>& full_months, const std::set<std::string_view>& by_party);

void to_json(Json& out, const MonthView& v);
void to_json(Json& out, const Merchant& v);
void to_json(Json& out, const CategorySeries& v);
void to_json(Json& out, const Analytics& v);

}  // namespace vornelok::view::analytics
