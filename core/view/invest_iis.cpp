/*
 * Builds the yearly tax-deduction view of each open ИИС account, with a hold-to-term forecast
 * where one applies. For every account, operations become contributions, these are summed by year,
 * and the sums together with the salary of each year give the refunds. Salary comes from the
 * ledger and is shared between accounts through one cache per call. The first error at any step
 * ends the whole reply, not just one account's part.
 */
#include "core/view/invest_iis.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/invest/analytics/iis.hpp"
#include "core/invest/analytics/number.hpp"
#include "core/ledger/report.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/tax.hpp"
#include "core/view.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::invest_iis {
namespace {

namespace iis = invest::analytics::iis;
namespace iis_term = invest::analytics::iis_term;
namespace number = invest::analytics::number;
using iis_term::Contribution;
using iis_term::RefundEntry;

// The column order must match open_row, which reads by position. Accounts without an opening date
// are left out here, as the date is needed for the term.
constexpr auto kOpenAccounts = R"sql(
    SELECT id, opened FROM invest_account WHERE kind = 'ИИС' AND closed IS NULL AND opened IS NOT NULL)sql";

struct OpenRow {
    std::string id;
    std::string opened;
};

Result<OpenRow> open_row(const store::sqlite::Query& q) { return OpenRow{TRY(q.text(0)), TRY(q.text(1))}; }

// Each year's salary is read once per call, however many accounts need it.
class Salaries {
public:
    Salaries(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today)
        : db_(db), book_(book), today_(today) {}

    // A failed read returns before the emplace, so only good results are remembered.
    Result<Decimal> of(int year) {
        if (auto it = known_.find(year); it != known_.end()) return it->second;
        Decimal net = TRY(salary(db_, book_, year, today_));
        known_.emplace(year, net);
        return net;
    }

private:
    // Held by reference, so the connection and the book must outlive this object; iis_views keeps
    // it local to one call.
    const store::sqlite::Connection& db_;
    const ledger::book::Book& book_;
    Date today_;
    std::map<int, Decimal> known_;
};

// Takes rouble INPUT operations that were executed. Withdrawals are not netted off, so a year's
// sum is what was paid in.
std::vector<Contribution> contributions(const std::vector<invest::model::Operation>& operations) {
    std::vector<Contribution> out;
    for (const auto& op : operations)
        if (op.kind == "INPUT" && op.state == "EXECUTED" && op.currency == "RUB") out.emplace_back(op.day, op.payment);
    return out;
}

Result<std::map<int, Decimal>> by_year(const std::vector<Contribution>& contributions) {
    std::map<int, Decimal> sums;
    for (const auto& [day, amount] : contributions) {
        Decimal& sum = sums[static_cast<int>(day.year())];
        sum = TRY(number::add(sum, amount));
    }
    return sums;
}

// One entry a contribution year up to this one; past years at their own tax scale.
Result<std::vector<RefundEntry>> refund_entries(const std::map<int, Decimal>& sums, int opened_year, int year,
                                                const Decimal& gross_now, Salaries& salaries) {
    std::vector<RefundEntry> out;
    for (const auto& [y, sum] : sums) {
        // With an account opened in 2022 and the current year 2024, a 2021 sum is dropped, 2022
        // and 2023 go through their own scales, and 2024 takes the branch below.
        if (y < opened_year || y > year || sum.is_zero()) continue;
        // Anything paid in above the yearly cap brings no further refund.
        Decimal deduction = std::min(sum, iis::kYearlyCap);
        // This year's gross is already known from the account's figures, so no salary is read
        // again.
        if (y == year) {
            out.emplace_back(y, iis::refund(gross_now, deduction));
            continue;
        }
        auto scale = tax::scales(y).income;
        // The ledger holds net salary, while the refund is worked out from gross, so the net is
        // turned back using the scale of the same year.
        Decimal gross = TRY(iis::checked_gross_from_net(TRY(salaries.of(y)), scale));
        out.emplace_back(y, iis::refund(gross, deduction, scale));
    }
    return out;
}

}  // namespace

Result<Decimal> salary(const store::sqlite::Connection& db, const ledger::book::Book& book, int year, Date today) {
    using namespace std::chrono;
    Date start = std::chrono::year(year) / January / 1;
    // For the current year the period stops at today, so salary entries dated later are not
    // counted yet. Past years run to December 31.
    Date end = std::min(today, std::chrono::year(year) / December / 31);
    auto report = TRY(ledger::report::period_report(db, book, start, end, {}));
    Decimal sum;
    // Only positive rouble amounts count; a negative salary entry is skipped, not subtracted.
    for (const auto& op : report.ops)
        if (op.category_code == "salary" && op.currency() == "RUB" && op.amount > Decimal())
            sum = TRY(number::add(sum, op.amount));
    return sum;
}

Result<std::vector<IisView>> iis_views(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today,
                                       std::optional<double> rate) {
    // The query gives the opening dates and this list gives names and values; the two are joined
    // by id below.
    std::vector<store::invest::AccountState> kept;
    for (auto& account : TRY(store::invest::accounts(db)))
        if (account.kind == "ИИС") kept.push_back(std::move(account));
    std::vector<OpenRow> rows = TRY(query(db, kOpenAccounts, {}, open_row));
    std::vector<IisView> out;
    // Leaves before any salary report is run when there is no open account.
    if (rows.empty()) return out;
    int year = static_cast<int>(today.year());
    Salaries salaries(db, book, today);
    // Read once up front, as every account's figures for this year use the same salary.
    Decimal salary_now = TRY(salaries.of(year));
    for (const auto& row : rows) {
        auto account = std::ranges::find(kept, row.id, &store::invest::AccountState::id);
        if (account == kept.end()) continue;
        Date opened = TRY(store::parse_iso(row.opened));
        auto paid_in = contributions(TRY(store::invest::operations(db, account->id)));
        auto sums = TRY(by_year(paid_in));
        // The contains check keeps operator[] from adding an empty entry for this year to sums,
        // which refund_entries walks next.
        Decimal contributed_now = sums.contains(year) ? sums[year] : Decimal();
        auto figures = TRY(iis::iis(opened, contributed_now, salary_now));
        auto refunds = TRY(refund_entries(sums, static_cast<int>(opened.year()), year, figures.gross, salaries));
        std::optional<TermView> full_term;
        // The forecast needs an exemption date still ahead and a known account value. On the
        // exemption day itself the comparison already fails, and full_term is sent as null.
        if (figures.exempt_from && today < *figures.exempt_from && account->value) {
            const Decimal& value = account->value->total;
            // Gets the refunds worked out so far, plus the refund that a contribution at the full
            // cap would bring at this year's gross.
            auto t = TRY(iis_term::term(rate, paid_in, refunds, value, iis::refund(figures.gross, iis::kYearlyCap),
                                        *figures.exempt_from, today));
            full_term = TermView{
                .end = store::iso(t.end),
                .rate = t.rate,
                .value_now = money(value),
                .as_is = scenario(t.as_is),
                .full = scenario(t.full),
                .early_cost = money(t.early_cost),
            };
        }
        out.push_back(IisView{
            .account = account->name,
            .opened = store::iso(opened),
            .year = year,
            .contributed = money(figures.contributed),
            .base = money(iis::kYearlyCap),
            .left = money(figures.left),
            .refund = money(figures.refund),
            .refund_more = money(figures.refund_more),
            .gross = money(figures.gross),
            .exempt_from = figures.exempt_from.transform([](Date day) { return store::iso(day); }),
            .term = figures.term,
            .full_term = std::move(full_term),
        });
    }
    return out;
}

// Used for both the as_is and full sides of a term, so the two always carry the same fields. The
// rates pass through unformatted.
ScenarioView scenario(const iis_term::ScenarioFigures& f) {
    return ScenarioView{
        .contributed = money(f.contributed),
        .refunds = money(f.refunds),
        .value_end = money(f.value_end),
        .income = money(f.income),
        .xirr_with = f.xirr_with,
        .xirr_without = f.xirr_without,
    };
}

void to_json(Json& out, const ScenarioView& v) {
    out = {
        {"contributed", v.contributed},          {"refunds", v.refunds},
        {"value_end", v.value_end},              {"income", v.income},
        {"xirr_with", nullable(v.xirr_with)},    {"xirr_without", nullable(v.xirr_without)},
    };
}

void to_json(Json& out, const TermView& v) {
    out = {
        {"end", v.end},   {"rate", nullable(v.rate)}, {"value_now", v.value_now},
        {"as_is", v.as_is}, {"full", v.full},           {"early_cost", v.early_cost},
    };
}

// A nested full_term is written by the TermView overload, which in turn uses the ScenarioView one;
// an absent one becomes null, so the key is still sent.
void to_json(Json& out, const IisView& v) {
    out = {
        {"account", v.account},
        {"opened", nullable(v.opened)},
        {"year", v.year},
        {"contributed", v.contributed},
        {"base", v.base},
        {"left", v.left},
        {"refund", v.refund},
        {"refund_more", v.refund_more},
        {"gross", v.gross},
        {"exempt_from", nullable(v.exempt_from)},
        {"term", nullable(v.term)},
        {"full_term", nullable(v.full_term)},
    };
}

}  // namespace vornelok::view::invest_iis
