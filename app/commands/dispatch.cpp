/*
 * Holds the table of named commands and runs them, either directly on the caller's thread or as
 * detached tasks. A call passes through lookup, parsing of the argument text, reading of the typed
 * arguments and the body, and ends as JSON text or an error text. Bodies are thin: they forward to
 * the feature modules and turn the result into an answer. The table is built once and then only
 * read, so command pointers and name views taken from it stay valid across threads. The
 * dispatcher's shared state is a count of running tasks under a mutex, which its destructor waits
 * to see at zero.
 */
#include "app/commands/dispatch.hpp"

#include <algorithm>
#include <exception>

#include "app/bank/commands.hpp"
#include "app/commands/about.hpp"
#include "app/commands/budget.hpp"
#include "app/commands/directory.hpp"
#include "app/commands/import.hpp"
#include "app/commands/invest.hpp"
#include "app/commands/link.hpp"
#include "app/commands/read.hpp"
#include "app/commands/snapshot.hpp"
#include "app/commands/tax.hpp"
#include "app/commands/update.hpp"
#include "core/file_name.hpp"
#include "core/store/patience.hpp"
#include "core/sys/console.hpp"
#include "core/sys/workers.hpp"

namespace vornelok::commands::dispatch {
namespace {

using args::ByteArray;
using args::Integer;
using args::Integers;
using args::OptionalText;
using args::Text;
using args::Year;
using state::AppState;

// These three functions are the writing halves of the Record kinds below. Command::reread needs
// them to turn an argument back into JSON that reads as the same value, so a field added to a
// reader must be added to its writer too.
nlohmann::json edit_value(const store::registry::Edit& edit) { return store::registry::edit_json(edit); }
nlohmann::json account_value(const bank::accounts::BankAccount& account) { return bank::accounts::to_json(account); }
nlohmann::json query_value(const view::operations::OpsQuery& query) { return query.to_json(); }

using BudgetEdit = args::Record<store::budget::BudgetEdit, store::budget::read_edit, store::budget::edit_json>;
using EditArg = args::Record<store::registry::Edit, store::registry::read_edit, edit_value>;
using BankAccount = args::Record<bank::accounts::BankAccount, bank::accounts::read, account_value>;
using Query = args::Record<view::operations::OpsQuery, view::operations::OpsQuery::from_json, query_value>;

// A view's record, or its error text.
template <class T>
Answer json_of(Result<T> value) {
    if (!value) return fail(std::move(value.error()));
    // Parentheses are deliberate: with nlohmann's JSON type, braces could wrap the value in a
    // one-element array.
    return Json(*value);
}

// A command that answers nothing answers null.
Answer null(Status done) {
    if (!done) return fail(std::move(done.error()));
    return Json(nullptr);
}

// The kinds, the keys and the body's parameters after the state are matched by position, so all
// three must be reordered together. Too many keys do not compile, but too few do, leaving an empty
// key name at the end. Names and keys are stored as views, so they have to be literals or other
// text that outlives the table.
std::vector<Command> build_table() {
    return {
        command("about", {},
                [](AppState& state) -> Answer { return about::to_json(about::about(state)); }),
        command("update_check", {}, [](AppState& state) -> Answer { return update::update_check(state); }),
        command("update_install", {}, [](AppState& state) -> Answer { return update::update_install(state); }),
        command<Text, Text>("overview", {"start", "end"},
                            [](AppState& state, std::string start, std::string end) {
                                return json_of(read::overview(state, start, end));
                            }),
        command<Text, Text>("analytics", {"start", "end"},
                            [](AppState& state, std::string start, std::string end) {
                                return json_of(read::analytics(state, start, end));
                            }),
        command<Query>("operations", {"query"},
                       [](AppState& state, view::operations::OpsQuery query) -> Answer {
                           // The body writes its own text, which run() passes on without building
                           // a JSON tree. The lambda names its return type because an error
                           // leaving through TRY and the written text must both convert to Answer.
                           return WrittenJson(view::operations::reply_text(TRY(read::operations(state, query))));
                       }),
        command("completeness", {},
                [](AppState& state) { return json_of(read::completeness(state)); }),
        command<Text, Text, Text>("history", {"account", "from", "to"},
                                  [](AppState&, std::string account, std::string from, std::string to) {
                                      // The state parameter is unnamed because this body does not
                                      // use it, yet it must stay: bodies are all called with the
                                      // state first.
                                      return json_of(read::history(account, from, to));
                                  }),
        command("directory", {},
                [](AppState& state) { return json_of(directory::directory(state)); }),
        command<EditArg>("registry_edit", {"edit"},
                         [](AppState& state, store::registry::Edit edit) -> Answer {
                             auto inverse = TRY(directory::registry_edit(state, edit));
                             // The reply is the edit that reverses this one, ready to be sent back
                             // as a new registry_edit. Marking a new label answers a delete_party
                             // edit, while add_party answers null.
                             return store::registry::edit_json(inverse);
                         }),
        command<Text, Text>("mark_preview", {"label", "pattern"},
                            [](AppState& state, std::string label, std::string pattern) {
                                return json_of(directory::mark_preview(state, label, pattern));
                            }),
        command<Integer>("mark_suggest", {"id"},
                         [](AppState& state, std::int64_t id) { return json_of(directory::mark_suggest(state, id)); }),
        command<Text, Text>("untracked_preview", {"label", "pattern"},
                            [](AppState& state, std::string label, std::string pattern) {
                                return json_of(directory::untracked_preview(state, label, pattern));
                            }),
        command<Integers>("untracked_suggest", {"ids"},
                          [](AppState& state, std::vector<std::int64_t> ids) {
                              return json_of(directory::untracked_suggest(state, ids));
                          }),
        command<Integer, Text>("category_rule_preview", {"category", "pattern"},
                               [](AppState& state, std::int64_t category, std::string pattern) {
                                   return json_of(directory::category_rule_preview(state, category, pattern));
                               }),
        command<Text, ByteArray>("import_pdf", {"name", "data"},
                                 [](AppState& state, std::string name, args::Bytes data) -> Answer {
                                     // There is no json_of or TRY here: whatever import_pdf
                                     // returns becomes a JSON reply, so a rejected call can come
                                     // only from reading the arguments or from an exception.
                                     return import::to_json(import::import_pdf(state, name, data));
                                 }),
        command<Text, OptionalText, Text>("adopt_pdf", {"inbox", "folder", "name"},
                                          [](AppState& state, std::string inbox, std::optional<std::string> folder,
                                             std::string name) -> Answer {
                                              return import::to_json(import::adopt_pdf(state, inbox, folder, name));
                                          }),
        command<Text>("snapshots", {"account"},
                      [](AppState&, std::string account) { return json_of(snapshot::snapshots(account)); }),
        command<Text, Text, Text, Text>("set_snapshot", {"account", "dayIso", "amount", "note"},
                                        [](AppState& state, std::string account, std::string day,
                                           std::string amount, std::string note) {
                                            // The amount is text, as in "0", and is passed on
                                            // unparsed. The JSON key is dayIso although the
                                            // parameter is called day; the position links them.
                                            return null(snapshot::set_snapshot(state, account, day, amount, note));
                                        }),
        command<Text, Text>("delete_snapshot", {"account", "dayIso"},
                            [](AppState& state, std::string account, std::string day) {
                                return null(snapshot::delete_snapshot(state, account, day));
                            }),
        command<BudgetEdit>("budget_edit", {"edit"},
                            [](AppState& state, store::budget::BudgetEdit edit) {
                                return null(budget::budget_edit(state, edit));
                            }),
        command("pay_periods", {},
                [](AppState& state) { return budget::pay_periods(state); }),
        command("distribution", {},
                [](AppState& state) { return budget::distribution(state); }),
        command<Year>("tax_year", {"year"},
                      [](AppState& state, std::int32_t year) { return tax::tax_year(state, year); }),
        command("invest", {},
                [](AppState& state) { return invest::invest(state); }),
        command<Text>("invest_bond", {"uid"},
                      [](AppState& state, std::string uid) { return invest::invest_bond(state, uid); }),
        command("invest_sync", {},
                [](AppState& state) { return json_of(invest::invest_sync(state)); }),
        command<OptionalText>("invest_token", {"token"},
                              [](AppState& state, std::optional<std::string> token) {
                                  // A missing token stays an empty optional and is handed on as
                                  // such, so the choice of what that means lies with invest_token.
                                  return null(invest::invest_token(state, token));
                              }),
        command<Text>("open_link", {"key"},
                      [](AppState& state, std::string key) { return null(link::open_link(state, key)); }),
        command("banks", {},
                [](AppState& state) -> Answer {
                    auto views = TRY(bank::banks(state));
                    // Starting from an explicit array makes an empty result answer [], since a
                    // default JSON value would print as null.
                    Json list = Json::array();
                    for (const auto& view : views) list.push_back(bank::to_json(view));
                    return list;
                }),
        command<Text>("bank_open", {"id"},
                      [](AppState& state, std::string id) { return null(bank::bank_open(state, id)); }),
        command<Text>("bank_close", {"id"},
                      [](AppState& state, std::string id) { return null(bank::bank_close(state, id)); }),
        command<Text>("bank_accounts", {"id"},
                      [](AppState& state, std::string id) -> Answer {
                          auto found = TRY(bank::bank_accounts(state, id));
                          Json list = Json::array();
                          // This is the same writer that the BankAccount kind uses, so an element
                          // of this list can be sent back as the `account` argument of
                          // bank_fetch_account.
                          for (const auto& account : found) list.push_back(bank::accounts::to_json(account));
                          return list;
                      }),
        command<Text>("bank_fetch", {"id"},
                      [](AppState& state, std::string id) -> Answer {
                          auto replies = TRY(bank::bank_fetch(state, id));
                          Json list = Json::array();
                          for (const auto& reply : replies) list.push_back(import::to_json(reply));
                          return list;
                      }),
        command<Text, BankAccount, Text>("bank_fetch_account", {"id", "account", "from"},
                                         [](AppState& state, std::string id, bank::accounts::BankAccount account,
                                            std::string from) -> Answer {
                                             // Here the account is a full record, while
                                             // bank_fetch_gap below takes it as plain text; the
                                             // two `account` arguments are not interchangeable.
                                             return import::to_json(TRY(bank::bank_fetch_account(state, id, account, from)));
                                         }),
        command<Text, Text, Text, Text>("bank_fetch_gap", {"id", "account", "from", "to"},
                                        [](AppState& state, std::string id, std::string account, std::string from,
                                           std::string to) -> Answer {
                                            return import::to_json(TRY(bank::bank_fetch_gap(state, id, account, from, to)));
                                        }),
    };
}

// An exception's text may hold any bytes, so the finished message is made valid UTF-8 here; the
// catch branches of run() return it without a further pass.
std::string internal_error(std::string_view what) { return lossy(fmt::format("внутренняя ошибка: {}", what)); }

}  // namespace

const std::vector<Command>& table() {
    // Initialisation of a local static is thread-safe, so tasks may race to the first use. The
    // vector must not change afterwards, because find() hands out pointers into it.
    static const std::vector<Command> commands = build_table();
    return commands;
}

const Command* find(std::string_view name) {
    const auto& commands = table();
    // A linear search with exact comparison. If two entries shared a name, the later one could not
    // be reached.
    auto found = std::ranges::find(commands, name, &Command::name);
    return found == commands.end() ? nullptr : &*found;
}

Result<args::Object> parse(const Command& command, std::string_view text, std::size_t max_bytes) {
    // The byte keys go along so that the parser can treat those arguments apart and apply
    // max_bytes to them. Types and missing keys are not checked at this point; that happens when
    // the command reads its arguments inside run().
    return args::parse(text, command.byte_keys, max_bytes);
}

Result<std::string> run(const Command& command, state::AppState& state, const args::Object& args) {
    // A held database costs the command one wait in all, whatever connections it opens.
    store::patience::Scope waits(state::command_budget());
    // Declared outside the try block because the code after it still needs the answer. The waiting
    // scope above it lives until the function returns, so it covers the whole body.
    Answer answer;
    try {
        // Reading the arguments happens inside this call too, so a missing key comes back as an
        // error answer before the body starts.
        answer = answered([&] { return command.run(state, args); });
    } catch (const std::exception& error) {
        return fail(internal_error(error.what()));
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to show, so a fixed one
        // stands in.
        return fail(internal_error("неизвестное исключение"));
    }
    // A rejection is a reply too: its text is made valid UTF-8 like every answer.
    if (!answer) return fail(lossy(answer.error()));
    // Text the body wrote itself is moved out as it is. Answer has two alternatives, so past this
    // line the value must be Json and std::get cannot throw.
    if (auto* written = std::get_if<WrittenJson>(&*answer)) return std::move(written->text);
    return json_text(std::get<Json>(*answer));
}

Result<std::string> call(state::AppState& state, std::string_view name, std::string_view text,
                         std::size_t max_bytes) {
    const Command* command = find(name);
    if (!command) return fail(lossy(fmt::format("Command {} not found", name)));
    auto args = parse(*command, text, max_bytes);
    // This fault concerns the text as a whole. A fault in one argument comes out of run() and
    // names the key as well, as in "invalid args `edit` for command `registry_edit`: ...".
    if (!args) return fail(lossy(fmt::format("invalid args for command `{}`: {}", name, args.error())));
    return run(*command, state, *args);
}

Dispatcher::~Dispatcher() {
    std::unique_lock lock(mutex_);
    // Tasks hold a pointer to this object, so it must not go away under them. The condition is
    // tested before sleeping, so with nothing running this returns at once, and spurious wake-ups
    // do no harm. The referenced state has to outlive the dispatcher for the same reason.
    idle_.wait(lock, [this] { return running_ == 0; });
}

bool Dispatcher::dispatch(std::string_view name, std::string text, Reply reply) {
    const Command* command = find(name);
    // Nothing has been counted and the reply has not been called, so the caller must answer the
    // call itself.
    if (!command) return false;
    {
        std::lock_guard lock(mutex_);
        // Counted before the thread starts: a quick task could otherwise finish first and take the
        // unsigned count below zero, or the destructor could see zero and return too early. The
        // block releases the mutex before the thread is started.
        ++running_;
    }
    // The task outlives this function, so it owns the text and takes the name from the table
    // instead of the caller's view. The reply is copied, not moved, because the failure branch
    // below may still need it.
    auto task = [this, name = command->name, text = std::move(text), reply]() {
        // The reply runs before the count drops, so the destructor also waits for delivery. A
        // reply that waits for the dispatcher's destruction would therefore deadlock.
        reply(call(state_, name, text, max_bytes_));
        finished();
    };
    // A reply that fails to be delivered still ends the command's count.
    auto lost = [this](std::string_view what) {
        sys::to_stderr(fmt::format("ответ не доставлен: {}\n", what));
        // When the reply throws, the task never reaches its own finished(), so the count is
        // settled here; without it the destructor would wait forever.
        finished();
    };
    if (auto started = sys::detach(std::move(task), std::move(lost)); !started) {
        // No thread started, so the reply is given on the caller's thread and the count is taken
        // back here.
        reply(fail(lossy(started.error())));
        finished();
    }
    // True even when the thread failed to start: the reply has been answered by then, and false
    // would make the caller reject the call a second time.
    return true;
}

void Dispatcher::finished() {
    std::lock_guard lock(mutex_);
    // With two tasks running, the first takes the count from 2 to 1 silently and the second from 1
    // to 0 and wakes the destructor. Notifying under the lock matters: the destructor cannot get
    // past its wait and destroy idle_ while this call is still using it.
    if (--running_ == 0) idle_.notify_all();
}

}  // namespace vornelok::commands::dispatch
