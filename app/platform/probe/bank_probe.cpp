// vornelok-bank-probe: the bank window end to end without the interface, for tests under Xvfb.
// It runs the main loop with a stand-in main window and the desktop's bank windows, and on a
// command thread calls, through the command table: bank_open, then (once "bank-state" said
// "ready") bank_accounts and bank_fetch, then bank_close. It prints one JSON object with every
// member present (null where a step was not reached) and quits. Every wait is bounded.
//   vornelok-bank-probe --today YYYY-MM-DD [--during close]
//     --during: while bank_fetch holds the turn, close the bank window.
// A line on standard input ends the wait for "ready" (the fake bank saw the window fail).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/bank/run.hpp"
#include "app/commands/dispatch.hpp"
#include "app/platform/bank_window.hpp"
#include "app/state.hpp"
#include "core/date.hpp"

namespace {

using namespace vornelok;
using namespace std::chrono_literals;

constexpr auto kReadyWithin = 60s;
constexpr auto kClosedWithin = 15s;
constexpr auto kTurnWithin = 30s;

struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    nlohmann::json seen = nlohmann::json::array();
    bool stopped = false;
    guint input = 0;  // the watch on standard input; main thread only

    void add(std::string_view event, const nlohmann::ordered_json& payload) {
        std::lock_guard lock(mutex);
        seen.push_back({{"event", event}, {"payload", nlohmann::json::parse(payload.dump())}});
        changed.notify_all();
    }
    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }
    bool has(std::string_view state) const {
        for (const auto& event : seen) {
            const auto& payload = event["payload"];
            if (payload.is_object() && payload.value("state", "") == state) return true;
        }
        return false;
    }
    // True once the state was reported; false when the wait ran out (or, if `stoppable`, was stopped).
    bool wait_for(std::string_view state, std::chrono::seconds within, bool stoppable) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, within, [&] { return has(state) || (stoppable && stopped); });
        return has(state);
    }
    nlohmann::json copy() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

nlohmann::json answer(state::AppState& app, std::string_view name, const nlohmann::json& args) {
    auto got = commands::dispatch::call(app, name, args.dump());
    if (!got) return {{"error", got.error()}};
    return {{"ok", nlohmann::json::parse(*got, nullptr, false)}};
}

// Waits until a page script holds the turn; false when none did in time or the fetch is over.
bool wait_for_turn(const std::atomic<bool>& over) {
    auto until = std::chrono::steady_clock::now() + kTurnWithin;
    while (!bank::run::in_progress()) {
        if (over || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The --during action, done once bank_fetch holds the turn: what it saw, for the report.
nlohmann::json interfere(state::AppState& app, const std::string& during, const std::atomic<bool>& over) {
    nlohmann::json done = {{"action", during}, {"in_turn", wait_for_turn(over)}};
    if (done["in_turn"] != true) return done;
    if (during == "close") done["answer"] = answer(app, "bank_close", {{"id", "t-bank"}});
    done["in_turn_after"] = bank::run::in_progress();
    return done;
}

nlohmann::json probe(state::AppState& app, Events& events, const std::optional<std::string>& during) {
    nlohmann::json report = {{"open", nullptr},  {"ready", false},  {"accounts", nullptr}, {"fetch", nullptr},
                             {"during", nullptr}, {"banks", nullptr}, {"close", nullptr},    {"closed", false},
                             {"events", nullptr}};
    report["open"] = answer(app, "bank_open", {{"id", "t-bank"}});
    report["ready"] = events.wait_for("ready", kReadyWithin, true);
    if (report["ready"] == true) {
        report["accounts"] = answer(app, "bank_accounts", {{"id", "t-bank"}});
        nlohmann::json interfered;
        std::atomic<bool> over = false;
        std::thread action;
        if (during) action = std::thread([&] { interfered = interfere(app, *during, over); });
        report["fetch"] = answer(app, "bank_fetch", {{"id", "t-bank"}});
        over = true;
        if (action.joinable()) action.join();
        report["during"] = std::move(interfered);
        report["banks"] = answer(app, "banks", nlohmann::json::object());
    }
    report["close"] = answer(app, "bank_close", {{"id", "t-bank"}});
    report["closed"] = events.wait_for("closed", kClosedWithin, false);
    report["events"] = events.copy();
    return report;
}

// Any line stops the wait for "ready"; the end of the input only ends the watch.
gboolean on_input(gint fd, GIOCondition, gpointer data) {
    auto* events = static_cast<Events*>(data);
    char bytes[64];
    if (read(fd, bytes, sizeof bytes) > 0) events->stop();
    events->input = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Date> today;
    std::optional<std::string> during;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view flag = argv[i];
        if (flag == "--today") today = date::parse_ymd(argv[i + 1]).value();
        if (flag == "--during") during = argv[i + 1];
    }
    gtk_init(nullptr, nullptr);
    Events events;
    state::Options options;
    options.today = today;
    options.emit = [&events](std::string_view event, const nlohmann::ordered_json& payload) { events.add(event, payload); };
    options.bank_windows = platform::bank_windows(options.emit);
    options.startup = state::start();
    state::AppState app(std::move(options));

    GtkWidget* main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(main, "main");
    gtk_widget_show(main);
    events.input = g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &events);

    nlohmann::json report;
    std::thread work([&] {
        report = probe(app, events, during);
        g_idle_add([](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
    });
    gtk_main();
    work.join();
    if (events.input != 0) g_source_remove(events.input);
    fmt::print("{}\n", report.dump());
    std::fflush(stdout);
    gtk_widget_destroy(main);
    return 0;
}
