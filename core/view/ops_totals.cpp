/*
 * Adds operations one by one into three running rouble sums, then copies the state out as text
 * amounts and counts for the JSON reply. view reports whatever add has taken in so far, so the
 * whole selection has to go through add first.
 */
#include "core/view/ops_totals.hpp"

#include "core/view.hpp"

namespace vornelok::view::ops_totals {

namespace {
constexpr std::string_view kRouble = "RUB";
}

Status Sums::add(const ledger::book::Op& op, const ledger::book::Book& book, const marks::Cancelled& cancelled) {
    if (cancelled.contains(op.id)) return {};
    std::optional<Decimal> rub = TRY(book.rub(op, {}));
    // An operation without a rouble value is counted here and leaves the sums, the bucket counts
    // and approx alone.
    if (!rub) {
        ++unpriced;
        return {};
    }
    // One rouble side is enough to leave the flag as it is: USD with RUB does, USD with EUR sets
    // it.
    if (op.currency() != kRouble && op.op_currency() != kRouble) approx = true;
    Bucket& bucket = op.flow == ledger::book::Flow::spending ? spending
                     : op.flow == ledger::book::Flow::income ? income
                                                             : neutral;
    bucket.sum += *rub;
    ++bucket.count;
    return {};
}

OpsTotals Sums::view() const {
    return OpsTotals{.spending_rub = money(spending.sum),
                     .income_rub = money(income.sum),
                     .neutral_rub = money(neutral.sum),
                     .spending = spending.count,
                     .income = income.count,
                     .neutral = neutral.count,
                     .approx = approx,
                     .unpriced = unpriced};
}

void to_json(Json& out, const OpsTotals& v) {
    out = Json{{"spending_rub", v.spending_rub}, {"income_rub", v.income_rub}, {"neutral_rub", v.neutral_rub},
               {"spending", v.spending},         {"income", v.income},         {"neutral", v.neutral},
               {"approx", v.approx},             {"unpriced", v.unpriced}};
}

}  // namespace vornelok::view::ops_totals
