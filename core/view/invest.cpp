/*
 * Builds the investments screen and the detail of one bond from stored positions, operations, bond
 * data and exchange rates, and turns both into JSON. For the screen, each account's rows of its
 * latest value day become Entry objects, which pair the text view with exact figures for later
 * sums. Bond analytics run over the entries in read order, while a pointer list sorted by value
 * drives the structure and the displayed order. Sums are converted to roubles, but the position
 * views keep their own currency. The bond detail starts from a single newest position and combines
 * the flows still to come with the operations of that position's account.
 */
#include "core/view/invest.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/cbr/rates.hpp"
#include "core/invest/analytics/hold.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/invest/token.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/text.hpp"
#include "core/view.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::invest {
namespace {

namespace analytics = vornelok::invest::analytics;
namespace number = analytics::number;
using analytics::hold::Hold;
using analytics::metrics::Metrics;
using analytics::structure::Item;
using store::sqlite::Query;

// The LEFT JOIN keeps positions whose instrument is not stored: the ticker is then empty and the
// name falls back to the uid. Ordering by rowid gives the sort in invest() a fixed order for equal
// values.
constexpr auto kPositions = R"sql(
    SELECT p.instrument, COALESCE(i.ticker, ''), COALESCE(i.name, p.instrument), p.kind, p.quantity, p.price, p.nkd,
           p.average, p.yield, p.currency, i.maturity
    FROM invest_position p LEFT JOIN invest_instrument i ON i.uid = p.instrument
    WHERE p.account = ? AND p.day = ?
    ORDER BY p.rowid)sql";

// One row at most: the newest day over all accounts, and on a tie the account that sorts first.
// Quantities of several accounts are not added up.
constexpr auto kLatestPosition = R"sql(
    SELECT quantity, price, nkd, average, account FROM invest_position WHERE instrument = ?
    ORDER BY day DESC, account LIMIT 1)sql";

// There is no account filter, so the list spans all accounts, unlike the hold figures of
// bond_detail. Coupon payments are rows here too, and bond_detail sums them from this result.
constexpr auto kTrades = R"sql(
    SELECT day, kind, quantity, price, payment FROM invest_operation
    WHERE instrument = ? AND state = 'EXECUTED' ORDER BY time DESC)sql";

constexpr std::string_view kRouble = "RUB";

// The fields stand in the column order of kPositions, because position_row fills them by position.
struct PositionRow {
    std::string uid, ticker, name, kind, quantity;
    std::optional<std::string> price, nkd, average, yield;
    std::string currency;
    std::optional<std::string> maturity;
};

// The stored values of a row read into their domain; a refused one named by the row.
Status checked(std::string_view row, std::initializer_list<std::optional<std::string>> values) {
    for (const auto& value : values)
        if (auto done = store::invest::checked(value); !done) return fail("{}: {}", row, done.error());
    return {};
}

// Columns are read by index, so a change to kPositions must be repeated here and in PositionRow.
// Price, nkd, average, yield and maturity may be NULL; a NULL in the others is an error. The yield
// is checked as well, although it is only passed on as text.
Result<PositionRow> position_row(const Query& q) {
    PositionRow row{TRY(q.text(0)),          TRY(q.text(1)),          TRY(q.text(2)),          TRY(q.text(3)),
                    TRY(q.text(4)),          TRY(q.optional_text(5)), TRY(q.optional_text(6)),
                    TRY(q.optional_text(7)), TRY(q.optional_text(8)), TRY(q.text(9)),
                    TRY(q.optional_text(10))};
    TRY(checked(fmt::format("позиция {}", text::quote(row.uid)), {row.quantity, row.price, row.nkd, row.average, row.yield}));
    return row;
}

struct LatestRow {
    std::string quantity;
    std::optional<std::string> price, nkd, average;
    std::string account;
};

// The account column is the id that bond_detail later uses to fetch the matching operations. It
// also names the row in an error, since the query covers only one instrument.
Result<LatestRow> latest_row(const Query& q) {
    LatestRow row{TRY(q.text(0)), TRY(q.optional_text(1)), TRY(q.optional_text(2)), TRY(q.optional_text(3)),
                  TRY(q.text(4))};
    TRY(checked(fmt::format("позиция счёта {}", text::quote(row.account)), {row.quantity, row.price, row.nkd, row.average}));
    return row;
}

Result<TradeView> trade_row(const Query& q) {
    TradeView trade{TRY(q.text(0)), TRY(q.text(1)), TRY(q.integer(2)), TRY(q.optional_text(3)), TRY(q.text(4))};
    TRY(checked(fmt::format("сделка {}", text::quote(trade.day)), {trade.price, trade.payment}));
    return trade;
}

// Absent and unreadable text both give nullopt. Callers that need a number fall back to 0, while
// an average price stays absent, so an unknown cost is not mistaken for a cost of zero.
std::optional<Decimal> read(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto value = Decimal::parse(*text);
    if (!value) return std::nullopt;
    return *value;
}

// A money text read back; 0 when it does not read.
Decimal read_back(const std::string& text) { return Decimal::parse(text).value_or(Decimal()); }

// Keeps the order of the input, so the hold calculation sees the operations as the store returned
// them.
std::vector<vornelok::invest::model::Operation> on_instrument(const std::vector<vornelok::invest::model::Operation>& ops,
                                                               const std::string& uid) {
    std::vector<vornelok::invest::model::Operation> out;
    for (const auto& op : ops)
        if (op.instrument == uid) out.push_back(op);
    return out;
}

// One position as read, with what the sums over positions need of it.
struct Entry {
    // The money text in here is what sorting and the structure read back; the sums over bonds use
    // the exact value below.
    PositionView view;
    Decimal value;  // exact
    std::string account_id;
    Date day;  // the account's latest value day
    // Metrics and hold are set together, and only for a bond whose info is stored. Both are in the
    // currency of the position until scaled() converts them.
    std::optional<Metrics> metrics;
    std::optional<Hold> hold;
};

// Positions in other currencies enter sums at the Bank of Russia rate of their portfolio day;
// without a rate they stay out of the sums and are named in the warnings.
class Roubles {
public:
    // Keeps a reference to the connection, which must outlive this object.
    explicit Roubles(const store::sqlite::Connection& db) : db_(db) {}

    // Roubles return 1 without touching the rate table; the first other currency loads it, and
    // later calls reuse it. An empty result is not an error: it tells the caller to leave the
    // position out, and the currency is remembered for warning().
    Result<std::optional<Decimal>> rate(const std::string& currency, Date day) {
        if (currency == kRouble) return Decimal(1);
        if (!rates_) rates_ = TRY(cbr::CbrRates::load(db_));
        auto rate = rates_->on(currency, day);
        if (!rate) missing_.insert(currency);
        return rate;
    }

    // The set names each currency once, however many positions lack a rate: two USD positions give
    // a single "USD".
    std::optional<std::string> warning() const {
        if (missing_.empty()) return std::nullopt;
        return fmt::format("без {}: нет курса ЦБ", fmt::join(missing_, ", "));
    }

private:
    const store::sqlite::Connection& db_;
    std::optional<cbr::CbrRates> rates_;
    std::set<std::string> missing_;
};

// Only the money amounts are multiplied. Yields, duration and dates stay, because one rate applied
// to price and flows alike does not change a return. At a rate of 90, a flow of 35 becomes 3150
// and the yield is the same.
Result<Metrics> scaled(Metrics m, const Decimal& rate) {
    if (rate == Decimal(1)) return m;
    for (auto& f : m.flows) f.amount = TRY(number::mul(f.amount, rate));
    m.coupons_year = TRY(number::mul(m.coupons_year, rate));
    m.potential = TRY(number::mul(m.potential, rate));
    m.potential_net = TRY(number::mul(m.potential_net, rate));
    m.next_coupon_amount = TRY(number::mul(m.next_coupon_amount, rate));
    return m;
}

// The flows carry their amounts as doubles, so they take a double factor, while the totals are
// multiplied as Decimal. A field of Hold that holds money has to be listed here, or it would enter
// the rouble sums unconverted.
Result<Hold> scaled(Hold h, const Decimal& rate) {
    if (rate == Decimal(1)) return h;
    double factor = number::as_double(rate);
    for (auto& flow : h.flows) flow.second *= factor;
    for (Decimal* amount : {&h.paid, &h.received, &h.to_come, &h.total, &h.at_risk})
        *amount = TRY(number::mul(*amount, rate));
    return h;
}

// The value is read back from the money text and is still in the currency of the position;
// analytics_of multiplies it by the rate. Without bond facts the rating and risk are empty, and a
// maturity that is not a date is left out.
Item item_of(const Entry& e) {
    const auto& facts = e.view.bond;
    std::optional<Date> maturity;
    if (e.view.maturity)
        if (auto day = store::parse_iso(*e.view.maturity)) maturity = *day;
    return Item{e.view.name,
                e.view.ticker,
                e.view.kind,
                facts ? facts->rating : "",
                facts ? facts->risk : "",
                read_back(e.view.value),
                maturity,
                facts && facts->floating};
}

// Accounts without a stored value are skipped, as they have no day to read positions for.
// Operations are fetched once per account and then filtered for each bond.
Result<std::vector<Entry>> read_positions(const store::sqlite::Connection& db,
                                          const std::vector<store::invest::AccountState>& accounts, Date today) {
    std::vector<Entry> entries;
    for (const auto& account : accounts) {
        if (!account.value) continue;
        auto ops = TRY(store::invest::operations(db, account.id));
        std::string day = store::iso(account.value->day);
        for (auto& row : TRY(query(db, kPositions, {account.id, day}, position_row))) {
            Decimal q = read(row.quantity).value_or(Decimal());
            Decimal p = read(row.price).value_or(Decimal());
            Decimal n = read(row.nkd).value_or(Decimal());
            // The price is per unit and nkd is added to it before multiplying: 10 units at 980.50
            // with nkd 12.30 give 10 × 992.80 = 9928.00. A missing price or nkd counts as 0.
            Decimal v = TRY(number::mul(q, TRY(number::add(p, n))));
            Entry e{.view = PositionView{.uid = row.uid,
                                         .account = account.name,
                                         .ticker = row.ticker,
                                         .name = row.name,
                                         .kind = row.kind,
                                         .quantity = q.normalize().to_string(),
                                         .price = row.price,
                                         .nkd = row.nkd,
                                         .average = row.average,
                                         .value = money(v),
                                         .expected_yield = row.yield,
                                         .currency = row.currency,
                                         .maturity = row.maturity,
                                         .bond = std::nullopt,
                                         .hold = std::nullopt},
                    .value = v,
                    .account_id = account.id,
                    .day = account.value->day,
                    .metrics = std::nullopt,
                    .hold = std::nullopt};
            if (row.kind == "bond") {
                // An empty result means no bond info is stored. The position is still listed, only
                // without bond facts and hold.
                auto facts = TRY(invest_analytics::bond_facts(db, row.uid, q, p, n, read(row.average), today));
                if (facts) {
                    Hold h = TRY(analytics::hold::hold(on_instrument(ops, row.uid), facts->metrics.flows, today));
                    e.view.hold = TRY(invest_hold::hold_view(h, v));
                    e.metrics = facts->metrics;
                    e.hold = std::move(h);
                    // This must come last: the move empties *facts, and the metrics and flows are
                    // still read from it above.
                    e.view.bond = std::move(*facts);
                }
            }
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

// Both lists hold the same entries: read_order feeds the bond sums and the hold lookup, sorted
// feeds the structure. Each entry is converted at the rate of its own account's day.
Result<Analytics> analytics_of(const store::sqlite::Connection& db, const ledger::book::Book& book,
                               const std::vector<Entry>& read_order, const std::vector<const Entry*>& sorted,
                               Date today) {
    Roubles roubles(db);
    invest_analytics::BondList bonds;
    for (const auto& e : read_order) {
        if (!e.metrics) continue;
        auto rate = TRY(roubles.rate(e.view.currency, e.day));
        // Value and metrics are scaled by the same rate, so the yield of the whole portfolio
        // weighs all bonds in roubles. A bond without a rate is left out of the list.
        if (rate) bonds.emplace_back(TRY(number::mul(e.value, *rate)), TRY(scaled(*e.metrics, *rate)));
    }
    auto block = TRY(invest_analytics::analytics(db, bonds, today));
    // The summary is copied, not moved, because the iis line below still reads its ytm. With no
    // bonds there is no summary, and nullopt is passed on.
    Analytics a{
        .summary = block.summary,
        .months = std::move(block.months),
        .years = std::move(block.years),
        .iis = TRY(invest_iis::iis_views(db, book, today, block.summary ? block.summary->ytm : std::nullopt)),
        .results = TRY(invest_result::results(db, TRY(store::invest::accounts(db)), today)),
        .structure = {},
        .warnings = {},
        .hold = std::nullopt,
        .risk = {},
    };

    // Holds by (broker account id, uid): two accounts of one name keep their own holds.
    std::map<std::pair<std::string, std::string>, const Hold*> holds;
    // The pointers refer to the entries themselves, so read_order must not change while the map is
    // in use.
    for (const auto& e : read_order)
        if (e.hold) holds[{e.account_id, e.view.uid}] = &*e.hold;
    std::vector<Item> items;
    std::vector<std::pair<Item, Hold>> pairs;
    for (const Entry* e : sorted) {
        auto rate = TRY(roubles.rate(e->view.currency, e->day));
        if (!rate) continue;
        Item item = item_of(*e);
        item.value = TRY(number::mul(item.value, *rate));
        items.push_back(item);
        auto h = holds.find({e->account_id, e->view.uid});
        // Only bonds with a hold enter the pairs; shares and the like count in the structure
        // alone.
        if (h != holds.end()) pairs.emplace_back(item, TRY(scaled(*h->second, *rate)));
    }
    auto structure = TRY(invest_result::structure(items, today));
    a.structure = std::move(structure.groups);
    a.warnings = std::move(structure.warnings);
    // Asked only after both loops above, since the set of currencies without a rate is complete
    // only then.
    if (auto warning = roubles.warning()) a.warnings.push_back(*warning);
    std::vector<std::pair<Hold, Decimal>> valued;
    // item.value is already in roubles here, matching the scaled hold.
    for (const auto& [item, h] : pairs) valued.emplace_back(h, item.value);
    a.hold = TRY(invest_hold::summary(valued));
    a.risk = TRY(invest_hold::risk(pairs));
    return a;
}

InvestAccountView account_view(const store::invest::AccountState& a) {
    InvestAccountView v{a.name, a.kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt, a.operations,
                        a.no_history};
    // An account with no stored value keeps value, currency, day and synced empty and is still
    // listed.
    if (a.value) {
        v.value = money(a.value->total);
        v.currency = a.value->currency;
        v.day = store::iso(a.value->day);
        v.synced = a.value->synced;
    }
    return v;
}

std::string_view kind_text(analytics::flows::Kind kind) {
    // There is no default label, so a compiler can warn when a new kind is not handled here.
    switch (kind) {
        case analytics::flows::Kind::coupon: return "купон";
        case analytics::flows::Kind::amortization: return "амортизация";
        case analytics::flows::Kind::redemption: return "погашение";
    }
    return "";
}

}  // namespace

Decimal dec(const std::optional<std::string>& text) { return read(text).value_or(Decimal()); }

Result<InvestView> invest(const store::sqlite::Connection& db, const ledger::book::Book& book, bool connected,
                          Date today) {
    auto accounts = TRY(store::invest::accounts(db));
    auto entries = TRY(read_positions(db, accounts, today));
    std::vector<const Entry*> sorted;
    // The list points into entries, which must therefore not grow or be moved from until the views
    // are copied out at the end.
    for (const auto& e : entries) sorted.push_back(&e);
    // Compares the displayed amounts, each in its own currency, largest first. The sort is stable,
    // so equal amounts keep the read order.
    std::ranges::stable_sort(sorted, [](const Entry* a, const Entry* b) {
        return read_back(a->view.value) > read_back(b->view.value);
    });
    InvestView out;
    out.analytics = TRY(analytics_of(db, book, entries, sorted, today));
    out.connected = connected;
    out.token_place = std::string(vornelok::invest::token::place);
    std::optional<Date> as_of;
    for (const auto& a : accounts) {
        // The latest day of any account wins: with 3 and 5 March the result is 5 March. value_or
        // starts the maximum at the first account that has a value; with none, as_of stays empty.
        if (a.value) as_of = std::max(as_of.value_or(a.value->day), a.value->day);
        out.accounts.push_back(account_view(a));
    }
    out.as_of = as_of.transform([](Date day) { return store::iso(day); });
    for (const Entry* e : sorted) out.positions.push_back(e->view);
    out.history = TRY(invest_history::history(db));
    return out;
}

// Works without bond info or a position too: missing info is replaced by a default BondInfo, and
// the fields that need a position stay empty, while the trades are listed in either case.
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
            // The path needs a yield to discount with; without one it stays empty, while the hold
            // figures are still computed.
            if (m.ytm) {
                auto coupons = TRY(store::invest_bonds::coupons(db, uid));
                d.path = invest_hold::path_view(TRY(analytics::hold::path(m.flows, coupons, q, today, *m.ytm)));
            }
            // Takes the operations of the account that owns the latest position only, so that they
            // fit its quantity.
            auto ops = on_instrument(TRY(store::invest::operations(db, row.account)), uid);
            Hold h = TRY(analytics::hold::hold(ops, m.flows, today));
            d.hold = TRY(invest_hold::hold_view(h, TRY(number::mul(q, TRY(number::add(p, n))))));
            // The clean figures leave nkd out so that value and cost compare like with like: 10
            // units at 980.50 are worth 9805.00 here, against 9928.00 with nkd 12.30. The cost
            // appears only when the average price is known.
            d.value_clean = money(TRY(number::mul(q, p)));
            if (average) d.cost_clean = money(TRY(number::mul(q, *average)));
            // Copied out because facts ends with this block and the flow views are built further
            // down.
            flows = m.flows;
        }
    }
    d.trades = TRY(query(db, kTrades, {uid}, trade_row));
    // Starts at zero, so a bond with no coupon payments reports a zero amount rather than null.
    // Two payments of 34.90 give 69.80.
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

// The JSON library finds these overloads by argument type, so lists and nested views inside the
// larger replies are converted through them as well.
void to_json(Json& out, const InvestAccountView& v) {
    out = {
        {"name", v.name},       {"kind", v.kind},     {"value", nullable(v.value)}, {"currency", nullable(v.currency)},
        {"day", nullable(v.day)}, {"synced", nullable(v.synced)}, {"operations", v.operations},
        {"no_history", nullable(v.no_history)},
    };
}

// "bond" and "hold" are null for anything that is not a bond, and for bonds without stored info.
void to_json(Json& out, const PositionView& v) {
    out = {
        {"uid", v.uid},
        {"account", v.account},
        {"ticker", v.ticker},
        {"name", v.name},
        {"kind", v.kind},
        {"quantity", v.quantity},
        {"price", nullable(v.price)},
        {"nkd", nullable(v.nkd)},
        {"average", nullable(v.average)},
        {"value", v.value},
        {"expected_yield", nullable(v.expected_yield)},
        {"currency", v.currency},
        {"maturity", nullable(v.maturity)},
        {"bond", nullable(v.bond)},
        {"hold", nullable(v.hold)},
    };
}

void to_json(Json& out, const Analytics& v) {
    out = {
        {"summary", nullable(v.summary)}, {"months", v.months},     {"years", v.years},
        {"iis", v.iis},                   {"results", v.results},   {"structure", v.structure},
        {"warnings", v.warnings},         {"hold", nullable(v.hold)}, {"risk", v.risk},
    };
}

void to_json(Json& out, const InvestView& v) {
    out = {
        {"connected", v.connected}, {"token_place", v.token_place}, {"accounts", v.accounts},
        {"as_of", nullable(v.as_of)}, {"positions", v.positions},     {"analytics", v.analytics},
        {"history", v.history},
    };
}

void to_json(Json& out, const FlowView& v) {
    out = {{"date", v.date}, {"kind", v.kind}, {"amount", v.amount}, {"estimated", v.estimated}};
}

void to_json(Json& out, const TradeView& v) {
    out = {{"day", v.day}, {"kind", v.kind}, {"quantity", v.quantity}, {"price", nullable(v.price)},
           {"payment", v.payment}};
}

// Without a position or bond info, "hold", "value_clean" and "cost_clean" are null, while "flows"
// and "path" are empty lists.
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
