/*
 * Builds the plan of one payout in a fixed order: expense lines, items, then buffer and savings
 * when an income account is configured. The savings figure is computed from the lines already in
 * the plan, so it has to come after them. Balances go through known_balance, which can fall back
 * to an earlier day. Once the salary has arrived, add_facts takes per-folder transfer sums out of
 * a map line by line, and what remains there, apart from the accounts that received the salary,
 * becomes "other" lines.
 */
#include "core/budget/plan.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/ledger/balance.hpp"
#include "core/ledger/report.hpp"
#include "core/store.hpp"

namespace vornelok::budget::plan {

namespace {

using Db = store::sqlite::Connection;
using Balance = std::optional<std::pair<Decimal, Date>>;

// MAX gives one row even when the account has no statements; its value is then NULL, which is why
// the result is read as optional text.
constexpr auto kCoveredTo = R"sql(SELECT MAX(covered_to) FROM statement WHERE account = ?)sql";

// Falls back to the folder itself when the book has no name for it or an empty one.
std::string display_name(const ledger::book::Book& book, const std::string& folder) {
    auto it = book.account_names.find(folder);
    return it == book.account_names.end() || it->second.empty() ? folder : it->second;
}

std::optional<Decimal> amount_of(const Balance& balance) {
    return balance.transform([](const auto& b) { return b.first; });
}

std::optional<Date> day_of(const Balance& balance) {
    return balance.transform([](const auto& b) { return b.second; });
}

// The line of an expense account, or none when its schedule skips the period.
Result<std::optional<Line>> expense_line(const Db& db, const ledger::book::Book& book, const AccountParam& account,
                                         Date start, std::optional<Date> end, Date before_day) {
    Balance before = TRY(known_balance(db, account.account, before_day));
    Line line{Kind::expense, display_name(book, account.account), account.account, account.mode, account.amount,
              amount_of(before), day_of(before), std::nullopt, std::nullopt};
    // An "on_demand" account, or one without an amount, keeps its line with no plan, and its
    // schedule is not consulted.
    if (account.mode != Mode::on_demand && account.amount) {
        if (!account.payouts.includes(start, end)) return std::nullopt;
        // "fixed" sends the whole amount; "limit" only tops the account up. With a limit of 30000,
        // a balance of 12000 plans 18000 and a balance of 35000 plans 0. With an unknown balance
        // the plan stays empty, which later leaves savings unplanned too.
        if (account.mode == Mode::fixed)
            line.plan = account.amount;
        else if (account.mode == Mode::limit && line.before)
            line.plan = std::max(*account.amount - *line.before, Decimal(0));
    }
    return line;
}

// An item without a day of month, or a period without an end, is always due. Otherwise the first
// payday from `start` must fall strictly before `end`: day 25 is not due in a period from 10 March
// to an end of 25 March.
bool item_due(const Item& item, Date start, std::optional<Date> end) {
    auto day = item.payout.day_of_month();
    return !day || !end || payday_from(start, *day) < *end;
}

// What remains of the income account's money and the salary once every planned line is paid;
// absent when a line without "on_demand" has no plan.
std::optional<Decimal> savings_plan(const std::vector<Line>& lines, const std::optional<Decimal>& income_before,
                                    const std::optional<Salary>& salary) {
    // The buffer is one of the lines subtracted. Example: 5000 before, salary 100000, lines of
    // 18000, 20000, 22000 and a buffer of 10000 leave 35000. Nothing clamps the result, so it goes
    // negative when the lines exceed the money.
    if (!income_before || !salary) return std::nullopt;
    Decimal left = *income_before + salary->amount;
    for (const Line& line : lines) {
        if (line.mode == Mode::on_demand) continue;
        if (!line.plan) return std::nullopt;
        left -= *line.plan;
    }
    return left;
}

// Paired own transfers of the period, summed per account folder.
Result<std::map<std::string, Decimal>> transfers(const Db& db, const ledger::book::Book& book, Date start, Date to) {
    ledger::report::Report report = TRY(ledger::report::period_report(db, book, start, to, {}));
    std::map<std::string, Decimal> sums;
    for (const ledger::book::Op& op : report.ops) {
        if (op.flow != ledger::book::Flow::transfer) continue;
        // The first operation of a folder creates its entry with that amount; later ones add to
        // it, so incoming and outgoing transfers offset each other.
        auto [it, added] = sums.try_emplace(std::string(op.account()), op.amount);
        if (!added) it->second += op.amount;
    }
    return sums;
}

// Removes the entry as it reads it, so a sum is credited to one line only and does not come back
// as an "other" line. A folder without transfers gives 0.
Decimal take(std::map<std::string, Decimal>& sums, const std::string& folder) {
    auto it = sums.find(folder);
    if (it == sums.end()) return Decimal(0);
    Decimal sum = it->second;
    sums.erase(it);
    return sum;
}

// The facts of an arrived payout up to `fact_to`, and an "other" line for every account that moved
// money outside the plan.
Status add_facts(const Db& db, const ledger::book::Book& book, const std::vector<AccountParam>& accounts, Plan& plan,
                 const std::vector<std::string>& paid_to) {
    // `plan.fact_to` must be set before this call, and the lines must be complete, since each one
    // claims its share of the sums below.
    std::map<std::string, Decimal> sums = TRY(transfers(db, book, plan.day, *plan.fact_to));
    for (Line& line : plan.lines) {
        // The buffer is money that stays, so its fact is the account's balance at `fact_to`, not a
        // transfer sum.
        if (line.kind == Kind::buffer) {
            line.fact = amount_of(TRY(known_balance(db, *line.account, *plan.fact_to)));
        } else if (line.kind == Kind::savings) {
            // The single savings line collects the transfers of every savings account, even though
            // it carries the name of the first one only.
            Decimal sum(0);
            for (const AccountParam& a : accounts)
                if (a.role == Role::savings) sum += take(sums, a.account);
            line.fact = sum;
        } else if (line.account) {
            line.fact = take(sums, *line.account);
        }
    }
    // The salary is sent on from these accounts, so their own side of the transfers would
    // otherwise show up as an "other" line with a negative sum.
    if (plan.income_account) sums.erase(*plan.income_account);
    for (const std::string& folder : paid_to) sums.erase(folder);
    // Appending is left until the loop over `plan.lines` is done, because push_back may reallocate
    // the vector. A folder whose transfers cancel out to zero gets no line.
    for (const auto& [folder, sum] : sums)
        if (!sum.is_zero())
            plan.lines.push_back({Kind::other, display_name(book, folder), folder, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, sum});
    return {};
}

}  // namespace

Result<Balance> known_balance(const Db& db, std::string_view account, Date day) {
    if (auto balance = TRY(ledger::balance::balance(db, account, day))) return std::pair(*balance, day);
    store::sqlite::Query query = TRY(db.prepare(kCoveredTo));
    TRY(query.bind_all(account));
    TRY(query.step());
    auto covered_text = TRY(query.optional_text(0));
    if (!covered_text) return std::nullopt;
    Date covered = TRY(store::parse_iso(*covered_text));
    // The lookup for `day` itself has already found nothing, so statements that reach it cannot
    // help; only an earlier covered day is worth a second try.
    if (covered >= day) return std::nullopt;
    auto balance = TRY(ledger::balance::balance(db, account, covered));
    if (!balance) return std::nullopt;
    return std::pair(*balance, covered);
}

Result<Plan> plan(const Db& db, const ledger::book::Book& book, const Params& params, const Source& source, Date start,
                  const std::optional<Salary>& salary, std::optional<Date> end, Date today) {
    Plan plan;
    plan.source = source.label;
    plan.nominal = source.nominal;
    plan.day = start;
    plan.salary = salary.transform([](const Salary& s) { return s.amount; });
    plan.salary_estimated = salary && !salary->accounts;
    // The day before the payout, but no later than today: for a start of 5 March this is 1 March
    // when planned on 1 March, and 4 March when viewed on 10 March.
    plan.before_day = std::min(today, add_days(start, -1));
    std::vector<AccountParam> accounts = params.accounts_on(start);
    // `income` points into `accounts`, which must therefore stay unchanged until the buffer line
    // is built.
    auto income = std::ranges::find(accounts, Role::income, &AccountParam::role);
    plan.has_params = income != accounts.end();
    // The configured income account wins; without one, the first folder the salary was paid to
    // stands in, but then no buffer or savings line is made.
    if (plan.has_params)
        plan.income_account = income->account;
    else if (salary && salary->accounts && !salary->accounts->empty())
        plan.income_account = salary->accounts->front();
    Balance income_before;
    if (plan.income_account) income_before = TRY(known_balance(db, *plan.income_account, plan.before_day));
    plan.income_before = amount_of(income_before);

    for (const AccountParam& account : accounts)
        if (account.role == Role::expense)
            if (auto line = TRY(expense_line(db, book, account, start, end, plan.before_day)))
                plan.lines.push_back(std::move(*line));
    for (const Item& item : params.items_on(start))
        if (item_due(item, start, end))
            plan.lines.push_back({Kind::item, item.name, item.account, std::nullopt, item.amount, std::nullopt,
                                  std::nullopt, item.amount, std::nullopt});
    if (plan.has_params) {
        // A missing buffer amount counts as 0, so the line still has a plan and does not leave
        // savings unplanned.
        Decimal buffer = income->amount.value_or(Decimal(0));
        plan.lines.push_back({Kind::buffer, fmt::format("Буфер на счёте {}", display_name(book, income->account)),
                              income->account, std::nullopt, buffer, plan.income_before, day_of(income_before), buffer,
                              std::nullopt});
        auto savings = std::ranges::find(accounts, Role::savings, &AccountParam::role);
        // savings_plan reads the lines pushed so far, so the expenses, items and buffer have to be
        // in place by now. Without a savings account the line keeps its general name and has no
        // account.
        Line line{Kind::savings, "Накопления", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  savings_plan(plan.lines, plan.income_before, salary), std::nullopt};
        if (savings != accounts.end()) {
            line.name = fmt::format("Накопления: {}", display_name(book, savings->account));
            line.account = savings->account;
        }
        plan.lines.push_back(std::move(line));
    }

    if (salary && salary->accounts) {
        // Facts run to today or to the day before `end`, whichever is earlier: with an end of 20
        // March, today 10 March gives the 10th and today 25 March gives the 19th. The max with
        // `start` keeps the range from ending before it begins.
        Date last = end ? std::min(today, add_days(*end, -1)) : today;
        plan.fact_to = std::max(start, last);
        TRY(add_facts(db, book, accounts, plan, *salary->accounts));
    }
    return plan;
}

}  // namespace vornelok::budget::plan
