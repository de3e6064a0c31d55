// Hold-to-maturity replies: one position's figures with what selling now would give, their sum
// over all bond positions, the money at risk by issuer, and a position's value path.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/decimal.hpp"
#include "core/invest/analytics/hold.hpp"
#include "core/invest/analytics/structure.hpp"
#include "core/result.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest_hold {

using vornelok::invest::analytics::hold::Hold;

struct HoldView {
    std::string paid;
    std::string received;
    std::string to_come;
    std::string total;
    std::string sell_now;  // value + received − paid
    std::optional<double> xirr;
    std::string at_risk;
};

struct HoldSummary {
    std::string paid;
    std::string received;
    std::string to_come;
    std::string total;
    std::string sell_now;
    std::optional<double> xirr;  // over all the holds' flows together
};

struct RiskView {
    std::string issuer;
    bool state = false;  // government bonds
    std::string value;
    double share = 0;  // percent of all the listed positions' value
    std::string at_risk;
    std::string to_come;
    std::string rating;
    std::string risk;
};

struct PathPoint {
    std::string day;
    std::string value;
};

// "число слишком велико" when a sum leaves the decimal's range.
Result<HoldView> hold_view(const Hold& hold, const Decimal& value);
// (hold, position value) pairs; none for no pair.
Result<std::optional<HoldSummary>> summary(const std::vector<std::pair<Hold, Decimal>>& pairs);
// One row an issuer: other issuers before government bonds, the most money at risk first.
Result<std::vector<RiskView>> risk(const std::vector<std::pair<vornelok::invest::analytics::structure::Item, Hold>>& pairs);
std::vector<PathPoint> path_view(const std::vector<vornelok::invest::analytics::hold::Point>& path);

void to_json(Json& out, const HoldView& v);
void to_json(Json& out, const HoldSummary& v);
void to_json(Json& out, const RiskView& v);
void to_json(Json& out, const PathPoint& v);

}  // namespace vornelok::view::invest_hold
