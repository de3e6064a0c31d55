/*
 * Assembles the distribution view: a plan for the expected payout, a plan for each payout found in
 * recent operations, and the accounts, items and sources they rest on. Operations of the recent
 * window go through payout detection, and the detected payouts then feed both the forecast of
 * coming paydays and the salary estimate. Each payout's plan ends where the next one begins, and
 * the latest ends at the next expected payday. Plans are computed in the budget code; here they
 * are turned into text fields and then into JSON with a fixed key order.
 */
#include "core/view/distribution.hpp"

#include <map>

#include "core/budget/payouts.hpp"
#include "core/budget/progress.hpp"
#include "core/ledger/report.hpp"
#include "core/store/budget.hpp"
#include "core/store/source.hpp"
#include "core/view.hpp"

namespace vornelok::view::distribution {

namespace {

namespace budget = ::vornelok::budget;
using budget::plan::Kind;
using budget::plan::Plan;
using budget::progress::Status;
using nlohmann::ordered_json;

// Length of the window, in days back from today, in which payouts are looked for. With today at
// 2024-07-09 it starts at 2024-01-01. Payouts before that are neither listed nor used for the
// estimate.
constexpr int kRecentDays = 190;

// Every non-archived account that has a statement, with the greatest currency of its statements.
constexpr auto kAccounts = R"sql(
    SELECT a.folder, a.name, MAX(s.currency) FROM account a JOIN statement s ON s.account = a.folder
    WHERE a.archived = 0 GROUP BY a.folder ORDER BY a.position, a.folder)sql";

// Both tables are indexed by the numeric value of their enum, so their order must match the
// declarations of Kind and Status. A value added to either enum needs a word here, or the lookup
// reads past the end.
constexpr std::string_view kKinds[] = {"expense", "item", "buffer", "savings", "other"};
constexpr std::string_view kStatuses[] = {"done", "partial", "pending", "unknown", "stays"};

Text money_of(const std::optional<Decimal>& amount) { return view::money(amount); }
Text date_of(const std::optional<Date>& day) { return day.transform(date::ymd); }

// Prefers the book's name for the folder and falls back to the database's name when the book has
// no entry or an empty one.
std::string display_name(const ledger::book::Book& book, const std::string& folder, const std::string& stored) {
    auto it = book.account_names.find(folder);
    return it == book.account_names.end() || it->second.empty() ? stored : it->second;
}

// The plan of the latest payout is the running one while a line still waits.
bool running(const Plan& plan) {
    // Without fact_to the plan counts as running, whatever its lines say.
    if (!plan.fact_to) return true;
    for (const budget::plan::Line& line : plan.lines) {
        // The flag can be fixed to true because fact_to is set from here on, which is the value
        // plan_view() would pass. Lines without progress, and those that are done or stay, do not
        // keep the plan running.
        auto progress = budget::progress::progress(line, true);
        if (progress && (progress->status == Status::partial || progress->status == Status::pending ||
                         progress->status == Status::unknown))
            return true;
    }
    return false;
}

// Lists the accounts from the database and overlays the parameters in force today. An account
// without parameters is still listed, with the defaults set in the loop.
Result<std::vector<AccountParamView>> accounts_of(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                                  const budget::Params& params, Date today) {
    std::map<std::string, budget::AccountParam> in_force;
    // Keeps one version per account: if several are returned for the same account, the last one
    // replaces the earlier ones.
    for (budget::AccountParam& version : params.versions_on(today)) in_force.insert_or_assign(version.account, version);
    std::vector<AccountParamView> out;
    store::sqlite::Query query = TRY(db.prepare(kAccounts));
    while (TRY(query.step())) {
        AccountParamView view;
        view.account = TRY(query.text(0));
        view.name = display_name(book, view.account, TRY(query.text(1)));
        view.currency = TRY(query.optional_text(2)).value_or("");
        // Defaults for an account without parameters: role "none" and the code for all payouts,
        // while mode, amount and since stay null.
        view.role = "none";
        view.payouts = budget::Schedule::all().code();
        if (auto it = in_force.find(view.account); it != in_force.end()) {
            const budget::AccountParam& p = it->second;
            view.role = budget::word(p.role);
            view.mode = p.mode.transform([](budget::Mode m) { return std::string(budget::word(m)); });
            view.amount = money_of(p.amount);
            view.payouts = p.payouts.code();
            view.since = date::ymd(p.since);
        }
        out.push_back(std::move(view));
    }
    return out;
}

// Keeps absent and empty apart: a missing text becomes JSON null, an empty one stays "".
ordered_json nullable(const Text& text) { return text ? ordered_json(*text) : ordered_json(nullptr); }

ordered_json to_json(const LineView& v) {
    return {{"kind", v.kind},       {"name", v.name},         {"account", nullable(v.account)},
            {"mode", nullable(v.mode)}, {"amount", nullable(v.amount)}, {"before", nullable(v.before)},
            {"before_on", nullable(v.before_on)}, {"plan", nullable(v.plan)}, {"fact", nullable(v.fact)},
            {"after", nullable(v.after)}, {"status", nullable(v.status)}, {"remaining", nullable(v.remaining)}};
}

ordered_json to_json(const PlanView& v) {
    // Starts as an explicit array so that a plan without lines is written as [] and not as null.
    ordered_json lines = ordered_json::array();
    for (const LineView& line : v.lines) lines.push_back(to_json(line));
    return {{"source", nullable(v.source)},
            {"nominal", nullable(v.nominal)},
            {"day", v.day},
            {"salary", nullable(v.salary)},
            {"salary_estimated", v.salary_estimated},
            {"income_account", nullable(v.income_account)},
            {"income_before", nullable(v.income_before)},
            {"before_day", v.before_day},
            {"available", nullable(v.available)},
            {"fact_to", nullable(v.fact_to)},
            {"has_params", v.has_params},
            {"lines", lines}};
}

}  // namespace

// Formats one plan line and derives the two things the line does not hold itself, the balance
// afterwards and the progress. The flag is handed on to the progress calculation.
LineView line_view(const budget::plan::Line& line, bool is_running) {
    LineView view;
    view.kind = kKinds[static_cast<int>(line.kind)];
    view.name = line.name;
    view.account = line.account;
    view.mode = line.mode.transform([](budget::Mode m) { return std::string(budget::word(m)); });
    view.amount = money_of(line.amount);
    view.before = money_of(line.before);
    view.before_on = date_of(line.before_on);
    view.plan = money_of(line.plan);
    view.fact = money_of(line.fact);
    // An expense account ends at its balance plus the planned amount: 1000.00 before and 500.00
    // planned give 1500.00. If either is unknown, the result stays null. For a buffer the plan
    // already is the final amount, and other kinds have no such figure.
    if (line.kind == Kind::expense && line.before && line.plan)
        view.after = view::money(*line.before + *line.plan);
    else if (line.kind == Kind::buffer)
        view.after = money_of(line.plan);
    // Some lines have no progress; their status and remaining amount both stay null.
    if (auto progress = budget::progress::progress(line, is_running)) {
        view.status = std::string(kStatuses[static_cast<int>(progress->status)]);
        view.remaining = money_of(progress->remaining);
    }
    return view;
}

PlanView plan_view(const Plan& plan) {
    PlanView view;
    view.source = plan.source;
    view.nominal = date_of(plan.nominal);
    view.day = date::ymd(plan.day);
    view.salary = money_of(plan.salary);
    view.salary_estimated = plan.salary_estimated;
    view.income_account = plan.income_account;
    view.income_before = money_of(plan.income_before);
    view.before_day = date::ymd(plan.before_day);
    // Filled only when both parts are known: a salary of 80000.00 and 5000.00 already on the
    // income account give 85000.00. A missing part is not treated as zero.
    if (plan.salary && plan.income_before) view.available = view::money(*plan.salary + *plan.income_before);
    view.fact_to = date_of(plan.fact_to);
    view.has_params = plan.has_params;
    // The lines' running flag depends only on whether fact_to is set, so plans of payouts long
    // past pass true as well.
    for (const budget::plan::Line& line : plan.lines) view.lines.push_back(line_view(line, plan.fact_to.has_value()));
    return view;
}

// The order of the steps matters: payouts are detected first, the expected ones are derived from
// them, and the next payday found there closes the period of the latest payout.
Result<Distribution> distribution(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today) {
    budget::Params params = TRY(store::budget::load(db));
    ledger::report::Report recent =
        TRY(ledger::report::period_report(db, book, budget::add_days(today, -kRecentDays), today, {}));
    auto parties = TRY(store::source::source_parties(db));
    std::vector<budget::payouts::Source> sources;
    // The ids are dropped for detection but kept in the parties list, which is needed again for
    // the sources in the reply.
    for (const auto& [id, source] : parties) sources.push_back(source);
    std::vector<budget::payouts::Payout> payouts = budget::payouts::detect(recent.ops, sources);
    std::vector<budget::payouts::Expected> expected = budget::payouts::expected(sources, payouts, today);

    Distribution out;
    std::optional<Date> next_payday;
    Plan next;
    if (!expected.empty()) {
        // Relies on the expected payouts being in date order: the first is the next payout, the
        // second only marks where its period ends.
        const budget::payouts::Expected& first = expected.front();
        // A payday at the weekend moves back, so Sunday 2024-06-30 becomes Friday 2024-06-28. The
        // plan is given both the nominal and the moved day.
        next_payday = budget::weekday_on_or_before(first.date);
        std::optional<budget::plan::Salary> salary;
        // Without an estimate the salary stays empty and the plan is still made. An estimate
        // carries no accounts, unlike the salary of a detected payout.
        if (auto amount = budget::payouts::estimate(payouts, first.party, first.date))
            salary = budget::plan::Salary{*amount, std::nullopt};
        std::optional<Date> following;
        if (expected.size() > 1) following = budget::weekday_on_or_before(expected[1].date);
        next = TRY(budget::plan::plan(db, book, params, {first.party, first.date}, *next_payday, salary, following, today));
    } else {
        // With no expected payout there is still a plan, starting today with no source, no salary
        // and no end.
        next = TRY(budget::plan::plan(db, book, params, {}, today, std::nullopt, std::nullopt, today));
    }
    out.next = plan_view(next);

    // Walks from the last payout to the first, so the reply lists the newest first. The test comes
    // before the decrement: three payouts give indexes 2, 1, 0, and an empty list skips the loop
    // without wrapping the unsigned index.
    for (std::size_t i = payouts.size(); i-- > 0;) {
        const budget::payouts::Payout& payout = payouts[i];
        // A period lasts until the first day of the following payout. The latest one has no
        // follower and uses the next payday, which may itself be absent.
        std::optional<Date> end = i + 1 < payouts.size() ? std::optional(payouts[i + 1].first) : next_payday;
        Plan plan = TRY(budget::plan::plan(db, book, params, {payout.party, payout.nominal}, payout.first,
                                           budget::plan::Salary{payout.amount, payout.accounts}, end, today));
        out.payouts.push_back(plan_view(plan));
        // Only the latest payout can be the current one, and only while it is running. Otherwise,
        // or with no payouts at all, current stays empty and is written as null.
        if (i + 1 == payouts.size() && running(plan)) out.current = out.payouts.back();
    }

    out.accounts = TRY(accounts_of(db, book, params, today));
    for (const budget::Item& item : params.items_on(today))
        out.items.push_back({item.name, view::money(item.amount), item.payout.code(), item.account, date::ymd(item.since)});
    for (const auto& [id, source] : parties) out.sources.push_back({id, source.label, source.days});
    out.today = date::ymd(today);
    return out;
}

// The lists start as explicit arrays so that empty ones are written as [] rather than null.
ordered_json to_json(const Distribution& v) {
    ordered_json payouts = ordered_json::array(), accounts = ordered_json::array(), items = ordered_json::array(),
                 sources = ordered_json::array();
    for (const PlanView& p : v.payouts) payouts.push_back(to_json(p));
    for (const AccountParamView& a : v.accounts)
        accounts.push_back({{"account", a.account}, {"name", a.name}, {"currency", a.currency}, {"role", a.role},
                            {"mode", nullable(a.mode)}, {"amount", nullable(a.amount)}, {"payouts", a.payouts},
                            {"since", nullable(a.since)}});
    for (const ItemView& i : v.items)
        items.push_back({{"name", i.name}, {"amount", i.amount}, {"payout", i.payout}, {"account", nullable(i.account)},
                         {"since", i.since}});
    // The days are stored as bytes, but nlohmann writes such a vector as an array of numbers, not
    // as a string.
    for (const SourceView& s : v.sources) sources.push_back({{"party", s.party}, {"label", s.label}, {"days", s.days}});
    return {{"today", v.today},
            {"current", v.current ? to_json(*v.current) : ordered_json(nullptr)},
            {"next", to_json(v.next)},
            {"payouts", payouts},
            {"accounts", accounts},
            {"items", items},
            {"sources", sources}};
}

}  // namespace vornelok::view::distribution
