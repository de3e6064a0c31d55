/*
 * Turns a book's operations and the stored payout sources into pay periods with dates as text, and
 * those into JSON. `pay_periods` loads the sources and passes them to `periods_of`, which detects
 * payouts, derives the expected ones from them and cuts the periods from both, so the three steps
 * must keep this order. When no source is stored, one unnamed source takes their place and only
 * salary income is looked at.
 */
#include "core/view/pay_periods.hpp"

#include "core/budget/periods.hpp"
#include "core/store/source.hpp"

namespace vornelok::view::pay_periods {

namespace {

using ledger::book::Op;

constexpr std::string_view kSalary = "salary";

// A copy of a salary operation that names no counterparty, so that every salary operation
// belongs to the one nameless source.
Op nameless(const Op& op) {
    // Built field by field with the counterparty left at its default; a field added to the text
    // later must be copied here too, or the copies lose it.
    ledger::book::OwnedText text;
    text.account = op.account();
    text.contract = op.contract();
    text.currency = op.currency();
    text.card = op.card();
    text.kind = op.kind();
    text.description = op.description();
    text.stored_description = op.stored_description();
    text.fp = op.fp();
    Op copy = op;
    copy.text = ledger::book::share(std::move(text));
    return copy;
}

}  // namespace

std::vector<PayPeriodView> periods_of(const ledger::book::Book& book,
                                      const std::vector<budget::payouts::Source>& sources, Date today) {
    std::vector<Op> ops = book.classified();
    std::vector<budget::payouts::Source> used = sources;
    if (used.empty()) {
        std::vector<Op> salary;
        for (const Op& op : ops)
            if (op.flow == ledger::book::Flow::income && op.category_code == kSalary) salary.push_back(nameless(op));
        // Narrowing the input matters as much as the unnamed source: other income must not reach
        // the detection in this branch.
        ops = std::move(salary);
        used.push_back({"", {}});
    }
    std::vector<budget::payouts::Payout> payouts = budget::payouts::detect(ops, used);
    std::vector<budget::payouts::Expected> expected = budget::payouts::expected(used, payouts, today);
    std::optional<Date> next;
    if (!expected.empty()) next = expected.front().date;
    std::vector<PayPeriodView> out;
    for (const budget::periods::PayPeriod& p : budget::periods::periods(payouts, next, today))
        out.push_back({date::ymd(p.start), date::ymd(p.end), p.source, p.nominal.transform(date::ymd)});
    return out;
}

Result<std::vector<PayPeriodView>> pay_periods(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                               Date today) {
    return periods_of(book, TRY(store::source::sources(db)), today);
}

nlohmann::ordered_json to_json(const PayPeriodView& view) {
    nlohmann::ordered_json out;
    out["start"] = view.start;
    out["end"] = view.end;
    out["source"] = view.source;
    // A missing nominal date is written as an explicit null, so the key is present either way.
    out["nominal"] = view.nominal ? nlohmann::ordered_json(*view.nominal) : nullptr;
    return out;
}

nlohmann::ordered_json to_json(const std::vector<PayPeriodView>& views) {
    // Starting from an array makes an empty list come out as [] and not as null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const PayPeriodView& v : views) out.push_back(to_json(v));
    return out;
}

}  // namespace vornelok::view::pay_periods
