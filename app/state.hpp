// The application state: the one value shared by the window, every command task and the rate
// thread. Its heart is the book cache, one mutex around an optional `Book`: the first book-backed
// command loads it, every write empties it, and a computation that ends by an exception while
// holding it poisons it for the rest of the process (a `Failure` answers its text instead).
// Besides the cache it carries what this run was started with: the start-up error and previous
// version that `about` shows, where events go, how a link is opened, and for tests a fixed
// "today", broker address and keychain program.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cbr/fetch.hpp"
#include "core/date.hpp"
#include "core/invest/api.hpp"
#include "core/invest/keychain.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/patience.hpp"
#include "core/store/sqlite.hpp"
#include "core/sys/process.hpp"
#include "core/sys/update.hpp"

namespace vornelok::bank {
class Windows;
}  // namespace vornelok::bank

namespace vornelok::state {

// What start-up found, set once before any command runs.
struct Startup {
    std::optional<std::string> error;             // the failure of `prepare`, as its text
    std::optional<std::string> previous_version;  // the version that last ran on this data
};

// Sends an event to the interface; a null payload means none.
using Emit = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;
// Runs a prepared child program to its end (the browser opener).
using Run = std::function<Result<sys::Exit>(const sys::Command&)>;

// Hands over to the program just installed; returns only when it could not be started.
using Restart = std::function<Status(const std::filesystem::path& program)>;

inline Status relaunch(const std::filesystem::path& program) {
    return sys::update::relaunch(program, sys::update::own_arguments());
}

struct Options {
    Startup startup;
    std::optional<Date> today;  // a fixed date in place of the clock's (`vrk call --today`)
    Emit emit;                  // events are dropped when empty
    Run run = sys::call;
    Restart restart = relaunch;
    // An updater in place of the build's own (`vrk call --updater` in development builds).
    std::optional<sys::update::Config> updater = std::nullopt;
    std::shared_ptr<bank::Windows> bank_windows = nullptr;  // the desktop's bank windows; none in vrk
    invest::api::Endpoint broker{};               // `vrk call --broker` points it at a fake
    invest::token::keychain::Program keychain{};  // `vrk call --keychain` likewise
};

inline constexpr std::string_view kBookUnavailable = "книга операций недоступна";

class AppState {
public:
    AppState() = default;
    explicit AppState(Options options) : options_(std::move(options)) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Runs `computation(db, book)` on a read-only connection with the cached book, loading the
    // book first when the cache is empty. Book-backed computations run one at a time.
    template <class Computation>
    std::invoke_result_t<Computation, const store::sqlite::Connection&, const ledger::book::Book&> with_book(
        Computation&& computation) {
        auto db = open();
        if (!db) return std::unexpected(db.error());
        std::unique_lock lock(mutex_);
        if (poisoned_) return fail(std::string(kBookUnavailable));
        try {
            // A Failure ends only the command: the book's lazy parts are filled under `call_once`,
            // so one that raises leaves them unfilled, to be filled by the next command.
            return answered([&]() -> std::invoke_result_t<Computation, const store::sqlite::Connection&,
                                                          const ledger::book::Book&> {
                if (!book_) {
                    auto loaded = load(*db);
                    if (!loaded) return std::unexpected(loaded.error());
                    book_.emplace(std::move(*loaded));
                }
                return std::forward<Computation>(computation)(*db, *book_);
            });
        } catch (...) {
            poisoned_ = true;
            return fail(std::string(kBookUnavailable));
        }
    }

    // Empties the cache (after a write); a poisoned cache stays as it is.
    void invalidate();

    const Options& options() const { return options_; }
    // Held while an update installs, so a second install is refused.
    std::mutex& update_lock() { return update_lock_; }
    void emit(std::string_view event, const nlohmann::ordered_json& payload = nullptr) const;

private:
    static Result<store::sqlite::Connection> open();
    static Result<ledger::book::Book> load(const store::sqlite::Connection& db);

    Options options_;
    std::mutex mutex_;
    std::mutex update_lock_;
    std::optional<ledger::book::Book> book_;
    bool poisoned_ = false;
};

// The local calendar date now, or the date the state was started with.
Date today(const AppState& state);

// The budget of one command's waits for a held database (store::patience): one busy timeout.
// Development builds take VORNELOK_BUSY_TIMEOUT_MS in its place, so that a check of a held
// database waits a moment instead of fifteen seconds.
std::shared_ptr<store::patience::Budget> command_budget();

// Start-up's preparation of the data: the data directory, the backup before a new version, the
// migrations and the one-time import of the legacy registry file, one start at a time.
Status prepare();

// Start-up before any command: the version that ran on this data before is remembered, then the
// data is prepared, waiting for a held database once in all; a failure goes to standard error
// ("база не подготовлена: {}") unless `quiet`, and is kept for `about`, and the program goes on.
Startup start(bool quiet = false);

// The start-up and then one command, as `vrk` runs them: one piece of work, so their waits for a
// held database draw on `budget` together and a held database costs one wait. The start-up's
// failure is left to `command` to tell.
template <class Command>
auto start_then(std::shared_ptr<store::patience::Budget> budget, Command&& command) {
    store::patience::Scope waits(std::move(budget));
    return std::forward<Command>(command)(start(/*quiet=*/true));
}

// The one-shot refresh of the Bank of Russia figures, on a thread of its own that shares the
// state: key rates and inflation (a failure there is ignored), then the daily rates. When any
// currency got new or changed rates the book cache is cleared and "books-changed" is sent;
// failures go to standard error as "курсы ЦБ не загружены: {}".
void sync_rates(std::shared_ptr<AppState> state);
void refresh_rates(AppState& state, const cbr::fetch::Site& site);

}  // namespace vornelok::state
