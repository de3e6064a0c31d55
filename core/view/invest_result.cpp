/*
 * Turns stored broker operations and portfolio values into display rows of money text. For each
 * account the value and the operations are first brought to roubles through one shared `Rates`,
 * then handed to the result analytics, and the figures are formatted by `view`. The total row runs
 * the same calculation once more over the operations of all accounts. The portfolio structure
 * takes a shorter path: its groups are computed elsewhere and only filtered and formatted here. A
 * failure at any step ends the call with its error.
 */
#include "core/view/invest_result.hpp"

#include "core/cbr/rates.hpp"
#include "core/invest/analytics/history.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/view.hpp"

namespace vornelok::view::invest_result {
namespace {

namespace analytics = invest::analytics;
using invest::model::Operation;

// Bank of Russia rates, read only once an amount is not in roubles.
class Rates {
public:
    explicit Rates(const store::sqlite::Connection& db) : db_(db) {}

    // Gives nothing when the amount has no usable rate, and an error only when a step fails. An
    // empty currency needs no table, like the rouble; the empty `none` then stands in for it. Once
    // loaded, the table serves all later calls on this object.
    Result<std::optional<Decimal>> roubles(const Decimal& amount, std::string_view currency, Date day) {
        if (!currency.empty() && currency != "RUB" && !loaded_) loaded_ = TRY(cbr::CbrRates::load(db_));
        static const cbr::CbrRates none;
        return analytics::history::in_roubles(amount, currency, loaded_ ? *loaded_ : none, day);
    }

private:
    const store::sqlite::Connection& db_;
    std::optional<cbr::CbrRates> loaded_;
};

// The operations with their payments in roubles; one of another currency without a rate on its
// day is left out.
Result<std::vector<Operation>> in_roubles(std::vector<Operation> operations, Rates& rates) {
    std::vector<Operation> kept;
    kept.reserve(operations.size());
    for (auto& op : operations) {
        auto payment = TRY(rates.roubles(op.payment, op.currency, op.day));
        if (!payment) continue;
        // Payment and currency change together, otherwise a rouble amount would still carry its
        // old currency and could be converted twice.
        op.payment = *payment;
        op.currency = "RUB";
        kept.push_back(std::move(op));
    }
    return kept;
}

struct Valued {
    Decimal value;
    std::optional<Date> day;
};

// The latest portfolio value in roubles; none counts as zero without a day.
Result<Valued> value_of(const store::invest::AccountState& account, Rates& rates) {
    if (!account.value) return Valued{};
    auto roubles = TRY(rates.roubles(account.value->total, account.value->currency, account.value->day));
    // Without a rate the account looks as if it had no value: zero, and no day either, so that the
    // row doesn't date an amount it doesn't show.
    if (!roubles) return Valued{};
    return Valued{*roubles, account.value->day};
}

std::optional<std::string> day_text(const std::optional<Date>& day) {
    if (!day) return std::nullopt;
    return date::ymd(*day);
}

}  // namespace

ResultView view(const std::string& label, const analytics::result::AccountResult& r,
                const std::optional<Date>& value_day) {
    return ResultView{
        .label = label,
        .invested = money(r.invested),
        .withdrawn = money(r.withdrawn),
        .value = money(r.value),
        .coupons = money(r.coupons),
        .dividends = money(r.dividends),
        .taxes = money(r.taxes),
        .fees = money(r.fees),
        .price = money(r.price),
        .total = money(r.total),
        .total_pct = r.total_pct,
        .xirr = r.xirr,
        .since = day_text(r.since),
        .day = day_text(value_day),
    };
}

Result<std::vector<ResultView>> results(const store::sqlite::Connection& db,
                                        const std::vector<store::invest::AccountState>& accounts, Date today) {
    Rates rates(db);
    std::vector<ResultView> rows;
    Decimal values;
    std::optional<Date> latest;
    for (const auto& account : accounts) {
        // An account without operations gets no row, and its stored value stays out of `values`
        // and `latest` too, so the total covers the same accounts as the rows above it.
        if (account.operations <= 0) continue;
        Valued valued = TRY(value_of(account, rates));
        auto operations = TRY(in_roubles(TRY(store::invest::operations(db, account.id)), rates));
        rows.push_back(view(account.name, TRY(analytics::result::result(operations, valued.value, today)), valued.day));
        values = TRY(analytics::number::add(values, valued.value));
        // The total is dated by the newest day among the values counted; accounts valued earlier
        // still enter with their older value.
        if (valued.day && (!latest || *latest < *valued.day)) latest = valued.day;
    }
    // With a single row the total would only repeat it.
    if (rows.size() < 2) return rows;
    // No account id means the operations of all accounts. The total is computed from them rather
    // than added up from the rows, because percentages and the yearly return of separate accounts
    // can't be summed.
    auto operations = TRY(in_roubles(TRY(store::invest::operations(db, std::nullopt)), rates));
    rows.push_back(view("Всего", TRY(analytics::result::result(operations, values, today)), latest));
    return rows;
}

void to_json(Json& out, const ResultView& v) {
    out = Json{{"label", v.label},
               {"invested", v.invested},
               {"withdrawn", v.withdrawn},
               {"value", v.value},
               {"coupons", v.coupons},
               {"dividends", v.dividends},
               {"taxes", v.taxes},
               {"fees", v.fees},
               {"price", v.price},
               {"total", v.total},
               {"total_pct", nullable(v.total_pct)},
               {"xirr", nullable(v.xirr)},
               {"since", nullable(v.since)},
               {"day", nullable(v.day)}};
}

Result<StructureView> structure(const std::vector<invest::analytics::structure::Item>& items, Date today) {
    auto s = TRY(invest::analytics::structure::structure(items, today));
    // Only the warnings are moved out of `s`; its groups are still whole for the loop below.
    StructureView out{{}, std::move(s.warnings)};
    for (const auto& group : s.groups) {
        if (group.shares.empty()) continue;
        GroupView view{group.title, group.bonds, {}};
        for (const auto& share : group.shares) view.items.push_back(ShareView{share.label, money(share.value), share.share});
        out.groups.push_back(std::move(view));
    }
    return out;
}

void to_json(Json& out, const ShareView& v) { out = {{"label", v.label}, {"value", v.value}, {"share", v.share}}; }

void to_json(Json& out, const GroupView& v) { out = {{"title", v.title}, {"bonds", v.bonds}, {"items", v.items}}; }

}  // namespace vornelok::view::invest_result
