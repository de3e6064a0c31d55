/*
 * Builds the capital curve in two stages: it first gathers the accounts, their snapshot checks and
 * their balances on all the sampled days, then prices one day after another. Balances are matched
 * to days by position, so both must come from the same list of days. The accounts are shared by
 * all the points and changed along the way, as each remembers whether it has linked broker
 * accounts. The first error ends the whole curve.
 */
#include "core/view/capital.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/ledger/balance.hpp"
#include "core/ledger/snapshots.hpp"
#include "core/store.hpp"
#include "core/store/invest_history.hpp"
#include "core/view.hpp"
#include "core/view/completeness.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::capital {

namespace {

using store::sqlite::Query;

constexpr int kPoints = 150;
constexpr std::string_view kRouble = "RUB";

// One row per account that has statements; an account without them is not on the curve. If its
// statements differ in currency, the last one in text order is taken.
constexpr auto kAccounts = R"sql(
    SELECT account, MAX(currency) FROM statement GROUP BY account ORDER BY account)sql";

// Filled in stages: the query gives the folder and currency, capital() adds the checks and
// balances, and securities() sets `linked`.
struct Account {
    std::string folder;
    std::string currency;
    std::vector<ledger::snapshots::SnapshotCheck> checks = {};
    std::vector<std::optional<Decimal>> balances = {};  // one for each sampled day
    // Whether broker accounts are linked to it, once asked: that does not change from day to day.
    std::optional<bool> linked = {};
};

Result<Account> account_row(const Query& q) { return Account{TRY(q.text(0)), TRY(q.text(1))}; }

std::vector<Date> sample_days(Date start, Date end) {
    std::vector<Date> days;
    if (end < start) return days;
    auto first = std::chrono::sys_days{start}, last = std::chrono::sys_days{end};
    auto n = (last - first).count();
    // The step is n / 150 rounded down, plus one, which keeps the curve to at most 151 points. For
    // n = 149 it is 1 day, for n = 150 it is 2, for n = 300 it is 3.
    std::chrono::days step{std::max<decltype(n)>(1, (n + kPoints) / kPoints)};
    // The loop stops before the last day, which is then added on its own, so it appears exactly
    // once whether or not the step lands on it.
    for (auto d = first; d < last; d += step) days.emplace_back(d);
    days.push_back(end);
    return days;
}

struct Holding {
    std::string currency;
    Decimal amount = Decimal::from_minor(0);
    Decimal rub = Decimal::from_minor(0);
};

// The value of the securities held beside the account's money on `day`, asked of the database
// only while the account has broker accounts linked to it.
Result<std::optional<Decimal>> securities(const store::sqlite::Connection& db, Account& a, Date day) {
    // An empty `linked` is not equal to false, so an account not yet asked about goes on to the
    // database.
    if (a.linked == false) return std::nullopt;
    std::optional<Decimal> value = TRY(store::invest_history::securities(db, a.folder, day));
    a.linked = value.has_value();
    return value;
}

Result<CapitalPoint> point(const store::sqlite::Connection& db, const ledger::book::Book& book,
                           std::vector<Account>& accounts, Date day, std::size_t sample) {
    CapitalPoint p{.day = store::iso(day)};
    Decimal total = Decimal::from_minor(0);
    std::vector<Holding> holdings;
    for (Account& a : accounts) {
        std::optional<Decimal> balance = a.balances[sample];
        auto rate = book.rates.on(a.currency, day);
        // An account lacking either value is named and adds to no sum, so the point's total covers
        // the remaining accounts only.
        if (!balance || !rate) {
            p.missing.push_back(completeness::account_name(book, a.folder));
            continue;
        }
        // Stored securities values and rates are not bounded: each step is checked.
        if (auto held = TRY(securities(db, a, day))) balance = TRY(in_range(balance->checked_add(*held)));
        Decimal rub = TRY(in_range(balance->checked_mul(*rate)));
        total = TRY(in_range(total.checked_add(rub)));
        auto held = std::ranges::find(holdings, a.currency, &Holding::currency);
        if (held == holdings.end()) held = holdings.insert(holdings.end(), Holding{a.currency});
        held->amount = TRY(in_range(held->amount.checked_add(*balance)));
        held->rub = TRY(in_range(held->rub.checked_add(rub)));
    }
    for (const Account& a : accounts)
        for (const auto& check : a.checks)
            if (!check.covered && check.from < day && day < check.day) p.unknown = true;
    // Roubles compare as false and go first; the stable sort leaves the other currencies in the
    // order of their accounts.
    std::ranges::stable_sort(holdings, [](const Holding& x, const Holding& y) {
        return (x.currency != kRouble) < (y.currency != kRouble);
    });
    for (const Holding& h : holdings)
        p.by_currency.push_back({.currency = h.currency, .amount = money(h.amount), .rub = money(h.rub)});
    p.rub = money(total);
    return p;
}

}  // namespace

Result<std::vector<CapitalPoint>> capital(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                          Date start, Date end) {
    std::vector<Account> accounts = TRY(query(db, kAccounts, {}, account_row));
    std::vector<Date> days = sample_days(start, end);
    std::vector<std::string> folders;
    for (Account& a : accounts) {
        a.checks = TRY(ledger::snapshots::snapshot_checks(db, a.folder));
        folders.push_back(a.folder);
    }
    // One call serves all accounts and days. The result is indexed by folder, then by day, which
    // is why `folders` is filled in the order of `accounts`.
    std::vector<std::vector<std::optional<Decimal>>> balances = TRY(ledger::balance::balances(db, folders, days, &book.ops));
    for (std::size_t i = 0; i < accounts.size(); ++i) accounts[i].balances = std::move(balances[i]);
    std::vector<CapitalPoint> points;
    for (std::size_t i = 0; i < days.size(); ++i) points.push_back(TRY(point(db, book, accounts, days[i], i)));
    return points;
}

void to_json(Json& out, const CapitalPoint& v) {
    out = Json{{"day", v.day},
               {"rub", v.rub},
               {"missing", v.missing},
               {"unknown", v.unknown},
               {"by_currency", v.by_currency}};
}

}  // namespace vornelok::view::capital
