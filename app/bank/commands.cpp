/*
 * Carries out the bank commands by joining the bank table, the windows, the plan and the statement
 * import. A command first resolves the bank id; those that talk to the bank then need a logged-in
 * page. Fetches turn jobs into script runs, and each PDF handed back goes straight to the import
 * while the run is still in progress. A failed statement becomes a reply with a message, whereas a
 * bad argument or an absent page fails the command itself.
 */
#include "app/bank/commands.hpp"

#include <algorithm>
#include <optional>

#include "app/bank/run.hpp"
#include "app/bank/session.hpp"
#include "core/date.hpp"
#include "core/paths.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"

namespace vornelok::bank {
namespace {

using Bytes = Result<std::vector<unsigned char>>;

// A job's day as the label shows it; a text that is no date stays as it is.
std::string shown(std::string_view day) {
    auto parsed = date::parse_ymd(day);
    return parsed ? date::dmy(*parsed) : std::string(day);
}

// The period is part of the name, so fetches of different periods get different names, such as
// "t-bank-2024-03-01-2024-04-05.pdf".
std::string file_name(const Bank& bank, const plan::Job& job) { return fmt::format("{}-{}-{}.pdf", bank.id, job.from, job.to); }

// Sets the label and message and leaves the rest at ImportReply's defaults, which stand for a
// statement that was not imported.
ImportReply missing(std::string label, std::string message) {
    ImportReply reply;
    reply.file = std::move(label);
    reply.message = std::move(message);
    return reply;
}

// The reply for one statement result: its import, or its failure.
ImportReply receive(state::AppState& state, const Bank& bank, const plan::Job& job, const std::string& label,
                    const Bytes& pdf) {
    if (!pdf) return missing(label, pdf.error());
    // The import gets a callback to invalidate the application state, so this function does not do
    // it itself.
    return commands::import::import_bytes([&state] { state.invalidate(); }, label, file_name(bank, job), *pdf);
}

// A null page means there is nothing to run a script in; the user is told to log in.
Result<std::shared_ptr<Page>> logged_page(Windows& windows, const Bank& bank) {
    auto page = windows.page(bank);
    if (!page) return fail("войдите в банк");
    return page;
}

}  // namespace

nlohmann::ordered_json to_json(const BankView& view) {
    auto jobs = nlohmann::ordered_json::array();
    for (const auto& job : view.plan.jobs) jobs.push_back(plan::to_json(job));
    return nlohmann::ordered_json{
        {"id", view.id}, {"title", view.title}, {"state", view.state}, {"jobs", jobs}, {"skipped", view.plan.skipped}};
}

Windows& windows(state::AppState& state) {
    const auto& open = state.options().bank_windows;
    return open ? *open : no_windows();
}

Result<std::vector<BankView>> banks(state::AppState& state) {
    std::vector<BankView> views;
    for (const auto& bank : BANKS) {
        auto window = session::state(windows(state), bank);
        // A plan that can't be loaded fails the whole answer, not just this bank's entry.
        views.push_back(BankView{std::string(bank.id), std::string(bank.title), std::string(session::text(window)),
                                 TRY(load_plan(bank, state::today(state)))});
    }
    return views;
}

Status bank_open(state::AppState& state, std::string_view id) {
    const Bank& bank = *TRY(find(id));
    // open() answers whether a watcher is needed: a repeated open of the same bank must not start
    // a second one.
    if (TRY(windows(state).open(bank))) windows(state).watch(bank);
    return {};
}

Status bank_close(state::AppState& state, std::string_view id) {
    windows(state).close(*TRY(find(id)));
    return {};
}

// Asks the page for its accounts, checks them, then drops those the ledger knows. The database is
// opened after the page has answered, so a login or script error is reported first.
Result<std::vector<accounts::BankAccount>> bank_accounts(state::AppState& state, std::string_view id) {
    const Bank& bank = *TRY(find(id));
    auto page = TRY(logged_page(windows(state), bank));
    auto value = TRY(run::query(*page, bank, windows(state).clock()));
    auto listed = accounts::read_list(value);
    if (!listed) return fail("список счетов: {}", listed.error());
    // One odd account refuses the whole list: a partial one would look complete to the user.
    if (!std::ranges::all_of(*listed, accounts::valid)) return fail("банк вернул список счетов в неожиданном виде");
    auto db = TRY(store::schema::open_readonly(paths::database()));
    auto known = TRY(plan::known_ids(db, bank.id));
    std::erase_if(*listed, [&](const accounts::BankAccount& account) { return known.contains(account.id); });
    return std::move(*listed);
}

Result<std::vector<ImportReply>> fetch_jobs(state::AppState& state, const Bank& bank, std::span<const plan::Job> jobs) {
    auto page = TRY(logged_page(windows(state), bank));
    auto label = [](const plan::Job& job) { return fmt::format("{} · {} — {}", job.name, shown(job.from), shown(job.to)); };
    // One slot per job, sized up front, so a result is stored by its job's index whatever the
    // order of arrival, and an empty slot marks a job without a result.
    std::vector<std::optional<ImportReply>> slots(jobs.size());
    // The callback holds references to locals of this function, so it must not be called after
    // fetch returns. The variable may share the namespace's name because lookup before "::"
    // ignores variables.
    auto run = run::fetch(*page, bank, jobs, [&](std::size_t index, Bytes pdf) {
        slots[index] = receive(state, bank, jobs[index], label(jobs[index]), pdf);
    }, windows(state).clock());
    std::vector<ImportReply> replies;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // An empty slot takes the run's error if the run failed; if it ended normally, the general
        // "не получена" is used.
        replies.push_back(slots[i] ? std::move(*slots[i]) : missing(label(jobs[i]), run ? "не получена" : run.error()));
    }
    return replies;
}

Result<std::vector<ImportReply>> bank_fetch(state::AppState& state, std::string_view id) {
    const Bank& bank = *TRY(find(id));
    // The plan comes before the window check, so an empty plan is reported even when nobody is
    // logged in.
    auto plan = TRY(load_plan(bank, state::today(state)));
    if (plan.jobs.empty()) return fail("нет счетов для выписок");
    return fetch_jobs(state, bank, plan.jobs);
}

// Borrows the planned job of the account and replaces its period with the gap. `account` is the
// plan's key, such as "t-bank/black", not the contract number.
Result<ImportReply> bank_fetch_gap(state::AppState& state, std::string_view id, std::string_view account,
                                   std::string_view from, std::string_view to) {
    const Bank& bank = *TRY(find(id));
    Date first = TRY(store::parse_iso(from));
    Date last = TRY(store::parse_iso(to));
    // A single day is a valid gap, and so is one ending today.
    if (!(first <= last && last <= state::today(state))) return fail("неверный период пропуска");
    auto plan = TRY(load_plan(bank, state::today(state)));
    auto job = std::ranges::find(plan.jobs, account, &plan::Job::account);
    if (job == plan.jobs.end()) return fail("для этого счёта банк выписки не выдаёт");
    // The job belongs to this call's own plan object, so the changed dates affect this fetch
    // alone.
    job->from = store::iso(first);
    job->to = store::iso(last);
    auto replies = TRY(fetch_jobs(state, bank, std::span(&*job, 1)));
    if (replies.empty()) return fail("не получена");
    return std::move(replies.back());
}

// Fetches a statement for an account described by the caller instead of the plan, from the given
// day up to today.
Result<ImportReply> bank_fetch_account(state::AppState& state, std::string_view id,
                                       const accounts::BankAccount& account, std::string_view from) {
    const Bank& bank = *TRY(find(id));
    // The record is a command argument and its id goes on to the page script, so it passes the
    // same check as the accounts the page lists.
    if (!accounts::valid(account)) return fail("неверный счёт");
    Date today = state::today(state);
    Date first = TRY(store::parse_iso(from));
    if (first > today) return fail("начало периода позже сегодня");
    auto page = TRY(logged_page(windows(state), bank));
    plan::Job job{"", account.name, account.id, store::iso(first), store::iso(today)};
    auto label = fmt::format("{} · с {}", account.name, date::dmy(first));
    std::optional<ImportReply> held;
    auto run = run::fetch(*page, bank, std::span(&job, 1), [&](std::size_t, Bytes pdf) {
        held = receive(state, bank, job, label, pdf);
    }, windows(state).clock());
    // A result that arrived wins over a later failure of the run. With none, the run's error fails
    // the command, unlike fetch_jobs, which puts it into a reply.
    if (held) return std::move(*held);
    if (!run) return fail(std::move(run.error()));
    return fail("не получена");
}

}  // namespace vornelok::bank
