// The two investment replies: the whole investments screen (accounts, the positions of each
// account's latest portfolio day with bond facts and hold figures, the analytics block and the
// value history) and the detail of one bond. Both only read; amounts the program computes are
// money texts, figures the broker sent travel as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/invest_analytics.hpp"
#include "core/view/invest_history.hpp"
#include "core/view/invest_hold.hpp"
#include "core/view/invest_iis.hpp"
#include "core/view/invest_result.hpp"
#include "core/view/json.hpp"

namespace vornelok::ledger::book {
class Book;
}

namespace vornelok::view::invest {

struct InvestAccountView {
    std::string name;
    std::string kind;
    std::optional<std::string> value;  // the latest portfolio total
    std::optional<std::string> currency;
    std::optional<std::string> day;
    std::optional<std::string> synced;
    std::int64_t operations = 0;
    std::optional<std::string> no_history;  // why the account has no value history
};

struct PositionView {
    std::string uid;
    std::string account;
    std::string ticker;
    std::string name;
    std::string kind;
    std::string quantity;  // trailing fractional zeros removed
    std::optional<std::string> price;
    std::optional<std::string> nkd;
    std::optional<std::string> average;
    std::string value;  // quantity × (price + nkd)
    std::optional<std::string> expected_yield;
    std::string currency;
    std::optional<std::string> maturity;
    std::optional<invest_analytics::BondFacts> bond;
    std::optional<invest_hold::HoldView> hold;
};

struct Analytics {
    std::optional<invest_analytics::Summary> summary;
    std::vector<invest_analytics::MonthFlow> months;
    std::vector<invest_analytics::MonthFlow> years;
    std::vector<invest_iis::IisView> iis;
    std::vector<invest_result::ResultView> results;
    std::vector<invest_result::GroupView> structure;
    std::vector<std::string> warnings;
    std::optional<invest_hold::HoldSummary> hold;
    std::vector<invest_hold::RiskView> risk;
};

struct InvestView {
    bool connected = false;
    std::string token_place;
    std::vector<InvestAccountView> accounts;
    std::optional<std::string> as_of;
    std::vector<PositionView> positions;
    Analytics analytics;
    std::vector<invest_history::HistoryPoint> history;
};

struct FlowView {
    std::string date;
    std::string kind;  // "купон", "амортизация", "погашение"
    std::string amount;
    bool estimated = false;
};

struct TradeView {
    std::string day;
    std::string kind;
    std::int64_t quantity = 0;
    std::optional<std::string> price;
    std::string payment;
};

struct BondDetail {
    std::string sector;
    std::optional<std::string> nominal;
    std::int64_t coupons_per_year = 0;
    bool subordinated = false;
    bool qualified = false;
    std::vector<FlowView> flows;
    std::vector<TradeView> trades;  // newest first
    std::string coupons_received;
    std::vector<invest_hold::PathPoint> path;
    std::optional<invest_hold::HoldView> hold;
    std::optional<std::string> value_clean;
    std::optional<std::string> cost_clean;
};

// `connected`: a broker token is stored. The book only passes through to the ИИС views.
Result<InvestView> invest(const store::sqlite::Connection& db, const ledger::book::Book& book, bool connected,
                          Date today);

// The bond's latest stored position, seen from today; `uid` is only ever a bound parameter.
Result<BondDetail> bond_detail(const store::sqlite::Connection& db, const std::string& uid, Date today);

// A stored decimal text; 0 when absent or not a decimal.
Decimal dec(const std::optional<std::string>& text);

void to_json(Json& out, const InvestAccountView& v);
void to_json(Json& out, const PositionView& v);
void to_json(Json& out, const Analytics& v);
void to_json(Json& out, const InvestView& v);
void to_json(Json& out, const FlowView& v);
void to_json(Json& out, const TradeView& v);
void to_json(Json& out, const BondDetail& v);

}  // namespace vornelok::view::invest
