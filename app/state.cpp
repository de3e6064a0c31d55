/*
 * Loads and empties the shared book cache, prepares the data at start-up and refreshes currency
 * rates in the background. The refresh writes through a connection of its own, drops the cached
 * book and only then announces the change, so a listener that asks again gets a freshly loaded
 * book. The cache is touched under one mutex, while the options are fixed at construction and read
 * without it.
 */
#include "app/state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "app/commands/about.hpp"
#include "core/cbr/macros.hpp"
#include "core/cbr/rates.hpp"
#include "core/paths.hpp"
#include "core/store/backup.hpp"
#include "core/store/patience.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/store/startup.hpp"
#include "core/sys/console.hpp"
#include "core/sys/workers.hpp"
#include "core/version.hpp"

namespace vornelok::state {

// The connection stays on the thread of the command that opened it.
Result<store::sqlite::Connection> AppState::open() {
    return store::schema::open_readonly(paths::database(), store::schema::Threads::one);
}

// Runs inside with_book with the mutex held; an error from either step returns before the cache is
// filled, so the next command tries again.
Result<ledger::book::Book> AppState::load(const store::sqlite::Connection& db) {
    auto registry = TRY(store::registry::load(db));
    return ledger::book::Book::load(db, registry);
}

// Takes the mutex that with_book holds for a whole computation, so it waits for a running one and
// must not be called from inside one.
void AppState::invalidate() {
    std::lock_guard lock(mutex_);
    if (!poisoned_) book_.reset();
}

void AppState::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
    if (options_.emit) options_.emit(event, payload);
}

Date today(const AppState& state) { return state.options().today.value_or(date::today()); }

Status prepare() {
    TRY(paths::create_data_dir());
    return store::startup::prepare(paths::database(), paths::registry(), version());
}

std::shared_ptr<store::patience::Budget> command_budget() {
#ifdef VORNELOK_DEV
    if (const char* asked = std::getenv("VORNELOK_BUSY_TIMEOUT_MS")) {
        std::string_view text = asked;
        int milliseconds = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        // The whole text must be a number: "250" gives 250 ms, while "250ms" stops at the "m", and
        // like "-5", an empty or an overflowing value falls back to the default budget.
        if (error == std::errc() && end == text.data() + text.size() && milliseconds >= 0)
            return std::make_shared<store::patience::Budget>(store::patience::Milliseconds(milliseconds));
    }
#endif
    return std::make_shared<store::patience::Budget>();
}

Startup start(bool quiet) {
    store::patience::Scope waits(command_budget());
    Startup startup;
    // Read before prepare(), which is handed the running version; the answer wanted here is the
    // one from before that.
    startup.previous_version = commands::about::previous(store::backup::last_version(paths::database()));
    if (auto prepared = prepare(); !prepared) {
        if (!quiet) sys::to_stderr(fmt::format("база не подготовлена: {}\n", prepared.error()));
        startup.error = prepared.error();
    }
    return startup;
}

namespace {

// The Bank of Russia site; a development build may be pointed at another origin (a fake server
// in tests) through VORNELOK_CBR_ORIGIN ("http://127.0.0.1:8080").
cbr::fetch::Site rate_site() {
    cbr::fetch::Site site;
#ifdef VORNELOK_DEV
    if (const char* origin = std::getenv("VORNELOK_CBR_ORIGIN")) {
        std::string_view text = origin;
        // With the scheme "http" the separator is found at 4 and the host, port included, starts
        // at 7; a value without a separator leaves the default site.
        if (auto at = text.find("://"); at != std::string_view::npos) {
            site.scheme = std::string(text.substr(0, at));
            site.host = std::string(text.substr(at + 3));
        }
    }
#endif
    return site;
}

}  // namespace

void refresh_rates(AppState& state, const cbr::fetch::Site& site) {
    auto db = store::schema::connect(paths::database());
    if (!db) {
        sys::to_stderr(fmt::format("курсы ЦБ не загружены: {}\n", db.error()));
        return;
    }
    (void)cbr::macros::sync(*db, today(state), site);
    // Currencies stored before a failure stay stored, so they count even when the pass failed.
    auto report = cbr::sync_all(*db, today(state), site);
    if (report.error) sys::to_stderr(fmt::format("курсы ЦБ не загружены: {}\n", *report.error));
    bool changed = std::ranges::any_of(report.synced, [](const cbr::Synced& currency) { return currency.changed > 0; });
    if (!changed) return;
    state.invalidate();
    state.emit("books-changed");
}

void sync_rates(std::shared_ptr<AppState> state) {
    auto failed = [](std::string_view what) { sys::to_stderr(fmt::format("курсы ЦБ не загружены: {}\n", what)); };
    // The closure owns a reference to the state, which keeps it alive until the refresh ends.
    auto started = sys::detach([state = std::move(state)] { refresh_rates(*state, rate_site()); }, failed);
    if (!started) failed(started.error());
}

}  // namespace vornelok::state
