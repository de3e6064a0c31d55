// The investment replies: the detail of one bond — its reference data, the future flows, hold
// figures and value path of its latest stored position, and every executed trade. It only reads;
// amounts the program computes are money texts, figures the broker sent travel as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/invest_hold.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest {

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

// The bond's latest stored position, seen from today; `uid` is only ever a bound parameter.
Result<BondDetail> bond_detail(const store::sqlite::Connection& db, const std::string& uid, Date today);

// A stored decimal text; 0 when absent or not a decimal.
Decimal dec(const std::optional<std::string>& text);

void to_json(Json& out, const FlowView& v);
void to_json(Json& out, const TradeView& v);
void to_json(Json& out, const BondDetail& v);

}  // namespace vornelok::view::invest
