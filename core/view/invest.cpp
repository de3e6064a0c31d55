#include "core/view/invest.hpp"

#include <algorithm>
#include <utility>

#include "core/invest/analytics/hold.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/view.hpp"
#include "core/view/invest_analytics.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::invest {
namespace {

namespace analytics = vornelok::invest::analytics;
namespace number = analytics::number;
using analytics::hold::Hold;
using analytics::metrics::Metrics;
using store::sqlite::Query;

constexpr auto kLatestPosition = R"sql(
    SELECT quantity, price, nkd, average, account FROM invest_position WHERE instrument = ?
    ORDER BY day DESC, account LIMIT 1)sql";

constexpr auto kTrades = R"sql(
    SELECT day, kind, quantity, price, payment FROM invest_operation
    WHERE instrument = ? AND state = 'EXECUTED' ORDER BY time DESC)sql";

struct LatestRow {
    std::string quantity;
    std::optional<std::string> price, nkd, average;
    std::string account;
};

Result<LatestRow> latest_row(const Query& q) {
    return LatestRow{TRY(q.text(0)), TRY(q.optional_text(1)), TRY(q.optional_text(2)), TRY(q.optional_text(3)),
                     TRY(q.text(4))};
}

Result<TradeView> trade_row(const Query& q) {
    return TradeView{TRY(q.text(0)), TRY(q.text(1)), TRY(q.integer(2)), TRY(q.optional_text(3)), TRY(q.text(4))};
}

std::optional<Decimal> read(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto value = Decimal::parse(*text);
    if (!value) return std::nullopt;
    return *value;
}

std::vector<vornelok::invest::model::Operation> on_instrument(const std::vector<vornelok::invest::model::Operation>& ops,
                                                               const std::string& uid) {
    std::vector<vornelok::invest::model::Operation> out;
    for (const auto& op : ops)
        if (op.instrument == uid) out.push_back(op);
    return out;
}

std::string_view kind_text(analytics::flows::Kind kind) {
    switch (kind) {
        case analytics::flows::Kind::coupon: return "купон";
        case analytics::flows::Kind::amortization: return "амортизация";
        case analytics::flows::Kind::redemption: return "погашение";
    }
    return "";
}

}  // namespace

Decimal dec(const std::optional<std::string>& text) { return read(text).value_or(Decimal()); }

Result<BondDetail> bond_detail(const store::sqlite::Connection& db, const std::string& uid, Date today) {
    auto info = TRY(store::invest_bonds::info(db, uid)).value_or(vornelok::invest::bond::BondInfo{});
    auto latest = TRY(query(db, kLatestPosition, {uid}, latest_row));
    BondDetail d;
    std::vector<analytics::flows::Flow> flows;
    if (!latest.empty()) {
        const LatestRow& row = latest.front();
        Decimal q = read(row.quantity).value_or(Decimal());
        std::optional<Decimal> average = read(row.average);
        Decimal p = dec(row.price), n = dec(row.nkd);
        auto facts = TRY(invest_analytics::bond_facts(db, uid, q, p, n, average, today));
        if (facts) {
            const Metrics& m = facts->metrics;
            if (m.ytm) {
                auto coupons = TRY(store::invest_bonds::coupons(db, uid));
                d.path = invest_hold::path_view(TRY(analytics::hold::path(m.flows, coupons, q, today, *m.ytm)));
            }
            auto ops = on_instrument(TRY(store::invest::operations(db, row.account)), uid);
            Hold h = TRY(analytics::hold::hold(ops, m.flows, today));
            d.hold = TRY(invest_hold::hold_view(h, TRY(number::mul(q, TRY(number::add(p, n))))));
            d.value_clean = money(TRY(number::mul(q, p)));
            if (average) d.cost_clean = money(TRY(number::mul(q, *average)));
            flows = m.flows;
        }
    }
    d.trades = TRY(query(db, kTrades, {uid}, trade_row));
    Decimal received;
    for (const auto& t : d.trades)
        if (t.kind == "COUPON")
            if (auto payment = Decimal::parse(t.payment)) received = TRY(number::add(received, *payment));
    d.coupons_received = money(received);
    d.sector = info.sector;
    d.nominal = info.nominal.transform([](const Decimal& nominal) { return money(nominal); });
    d.coupons_per_year = info.coupons_per_year;
    d.subordinated = info.subordinated;
    d.qualified = info.qualified;
    for (const auto& f : flows)
        d.flows.push_back(FlowView{store::iso(f.date), std::string(kind_text(f.kind)), money(f.amount), f.estimated});
    return d;
}

void to_json(Json& out, const FlowView& v) {
    out = {{"date", v.date}, {"kind", v.kind}, {"amount", v.amount}, {"estimated", v.estimated}};
}

void to_json(Json& out, const TradeView& v) {
    out = {{"day", v.day}, {"kind", v.kind}, {"quantity", v.quantity}, {"price", nullable(v.price)},
           {"payment", v.payment}};
}

void to_json(Json& out, const BondDetail& v) {
    out = {
        {"sector", v.sector},
        {"nominal", nullable(v.nominal)},
        {"coupons_per_year", v.coupons_per_year},
        {"subordinated", v.subordinated},
        {"qualified", v.qualified},
        {"flows", v.flows},
        {"trades", v.trades},
        {"coupons_received", v.coupons_received},
        {"path", v.path},
        {"hold", nullable(v.hold)},
        {"value_clean", nullable(v.value_clean)},
        {"cost_clean", nullable(v.cost_clean)},
    };
}

}  // namespace vornelok::view::invest
