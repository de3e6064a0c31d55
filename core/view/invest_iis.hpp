// The individual investment accounts on the investments screen: one view per open, dated ИИС
// with this year's contributions, refund and top-up, and, while its term runs, the projection
// to the term end. The net salary behind the refunds comes from the ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/analytics/iis_term.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::ledger::book {
class Book;
}

namespace vornelok::view::invest_iis {

struct ScenarioView {
    std::string contributed;
    std::string refunds;
    std::string value_end;
    std::string income;
    std::optional<double> xirr_with;
    std::optional<double> xirr_without;
};

struct TermView {
    std::string end;
    std::optional<double> rate;
    std::string value_now;
    ScenarioView as_is;
    ScenarioView full;
    std::string early_cost;
};

struct IisView {
    std::string account;
    std::optional<std::string> opened;
    std::int32_t year = 0;
    std::string contributed;
    std::string base;  // the yearly cap
    std::string left;
    std::string refund;
    std::string refund_more;
    std::string gross;
    std::optional<std::string> exempt_from;
    std::optional<std::int64_t> term;
    std::optional<TermView> full_term;
};

// The positive rouble "salary" operations from 1 January of `year` to the earlier of today and
// 31 December.
Result<Decimal> salary(const store::sqlite::Connection& db, const ledger::book::Book& book, int year, Date today);

// `rate`: the growth assumed to the term end, percent a year (the bond portfolio's yield).
Result<std::vector<IisView>> iis_views(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today,
                                       std::optional<double> rate);

ScenarioView scenario(const vornelok::invest::analytics::iis_term::ScenarioFigures& figures);

void to_json(Json& out, const ScenarioView& v);
void to_json(Json& out, const TermView& v);
void to_json(Json& out, const IisView& v);

}  // namespace vornelok::view::invest_iis
