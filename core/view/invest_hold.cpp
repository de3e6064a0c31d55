/*
 * Turns computed hold figures into replies with money as text. Single positions are formatted
 * directly, summary adds up all pairs and works out one xirr over their joined flows, and risk
 * groups positions by issuer and ranks the groups. Sums go through the checked number functions,
 * so an overflow comes back as an error instead of a wrong figure.
 */
#include "core/view/invest_hold.hpp"

#include <algorithm>
#include <map>

#include "core/invest/analytics/number.hpp"
#include "core/invest/analytics/xirr.hpp"
#include "core/store.hpp"
#include "core/view.hpp"

namespace vornelok::view::invest_hold {
namespace {

namespace number = invest::analytics::number;
namespace structure = invest::analytics::structure;

// Adds before subtracting, so the intermediate sum must fit the range too. For a value of 1920, 70
// received and 1900 paid it gives 90.
Result<Decimal> sell_now(const Decimal& value, const Decimal& received, const Decimal& paid) {
    return number::sub(TRY(number::add(value, received)), paid);
}

struct Issuer {
    bool state = false;
    std::string rating;
    std::string risk;
    Decimal value;
    Decimal at_risk;
    Decimal to_come;
};

// A money text read back; 0 when it does not read.
Decimal read_back(const std::string& text) { return Decimal::parse(text).value_or(Decimal()); }

}  // namespace

Result<HoldView> hold_view(const Hold& hold, const Decimal& value) {
    return HoldView{
        .paid = money(hold.paid),
        .received = money(hold.received),
        .to_come = money(hold.to_come),
        .total = money(hold.total),
        .sell_now = money(TRY(sell_now(value, hold.received, hold.paid))),
        .xirr = hold.xirr,
        .at_risk = money(hold.at_risk),
    };
}

Result<std::optional<HoldSummary>> summary(const std::vector<std::pair<Hold, Decimal>>& pairs) {
    // No positions is a valid answer without a summary, distinct from a summary full of zeros.
    if (pairs.empty()) return std::nullopt;
    Decimal paid, received, to_come, total, value;
    std::vector<invest::analytics::xirr::Flow> flows;
    for (const auto& [h, v] : pairs) {
        paid = TRY(number::add(paid, h.paid));
        received = TRY(number::add(received, h.received));
        to_come = TRY(number::add(to_come, h.to_come));
        total = TRY(number::add(total, h.total));
        value = TRY(number::add(value, v));
        // The flows are pooled because a joint rate cannot be had by adding or averaging the rates
        // of single holds.
        flows.insert(flows.end(), h.flows.begin(), h.flows.end());
    }
    HoldSummary s{
        .paid = money(paid),
        .received = money(received),
        .to_come = money(to_come),
        .total = money(total),
        .sell_now = money(TRY(sell_now(value, received, paid))),
        .xirr = invest::analytics::xirr::percent(flows),
    };
    return s;
}

Result<std::vector<RiskView>> risk(const std::vector<std::pair<structure::Item, Hold>>& pairs) {
    // The total over all positions is needed before any row is built, since each share is a
    // percentage of it.
    Decimal total;
    for (const auto& [item, h] : pairs) total = TRY(number::add(total, item.value));
    std::map<std::string, Issuer> issuers;  // byte order of the label
    for (const auto& [item, h] : pairs) {
        auto [it, fresh] = issuers.try_emplace(structure::issuer(item));
        Issuer& row = it->second;
        // State, rating and risk come from the issuer's first position in the input; later ones
        // only add to the sums. Reordering the pairs can therefore change the rating shown.
        if (fresh) {
            row.state = structure::class_of(item) == "ОФЗ";
            row.rating = item.rating;
            row.risk = item.risk;
        }
        row.value = TRY(number::add(row.value, item.value));
        // Adds up the positions' own at_risk figures instead of working it out again from issuer
        // totals, so a surplus on one bond does not offset another.
        row.at_risk = TRY(number::add(row.at_risk, h.at_risk));
        row.to_come = TRY(number::add(row.to_come, h.to_come));
    }
    std::vector<RiskView> rows;
    for (const auto& [label, row] : issuers)
        rows.push_back(RiskView{
            .issuer = label,
            .state = row.state,
            .value = money(row.value),
            .share = number::percent(row.value, total).value_or(0.0),
            .at_risk = money(row.at_risk),
            .to_come = money(row.to_come),
            .rating = row.rating,
            .risk = row.risk,
        });
    // Rows arrive in label order from the map, and the stable sort keeps that order for ties. The
    // comparison uses the printed amounts, so 100.001 and 100.004 both count as 100.00 and tie.
    // State issuers go last whatever their amount.
    std::ranges::stable_sort(rows, [](const RiskView& a, const RiskView& b) {
        if (a.state != b.state) return !a.state;
        return read_back(a.at_risk) > read_back(b.at_risk);
    });
    return rows;
}

std::vector<PathPoint> path_view(const std::vector<invest::analytics::hold::Point>& path) {
    std::vector<PathPoint> out;
    for (const auto& [day, value] : path) out.push_back(PathPoint{store::iso(day), money(value)});
    return out;
}

void to_json(Json& out, const HoldView& v) {
    out = {
        {"paid", v.paid},       {"received", v.received}, {"to_come", v.to_come},         {"total", v.total},
        {"sell_now", v.sell_now}, {"xirr", nullable(v.xirr)}, {"at_risk", v.at_risk},
    };
}

void to_json(Json& out, const HoldSummary& v) {
    out = {
        {"paid", v.paid},         {"received", v.received}, {"to_come", v.to_come},
        {"total", v.total},       {"sell_now", v.sell_now}, {"xirr", nullable(v.xirr)},
    };
}

void to_json(Json& out, const RiskView& v) {
    out = {
        {"issuer", v.issuer}, {"state", v.state},     {"value", v.value}, {"share", v.share},
        {"at_risk", v.at_risk}, {"to_come", v.to_come}, {"rating", v.rating}, {"risk", v.risk},
    };
}

void to_json(Json& out, const PathPoint& v) { out = {{"day", v.day}, {"value", v.value}}; }

}  // namespace vornelok::view::invest_hold
