#include "app/platform/bank_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/bank/address.hpp"
#include "app/bank/run.hpp"
#include "app/bank/session.hpp"
#include "core/paths.hpp"

namespace vornelok::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1180, kHeight = 860;
constexpr guint kWatchMs = 700;
constexpr std::string_view kMain = "main";
// How long a command's thread waits for the main loop to do a window request.
constexpr std::chrono::seconds kMainLoopWait = 10s;
constexpr std::string_view kClosed = "окно банка закрыто";

std::string label(const bank::Bank& bank) { return fmt::format("bank-{}", bank.id); }

// One answer handed from the main thread to the thread waiting for it.
template <class T>
class Channel {
public:
    void send(T value) {
        std::lock_guard lock(mutex_);
        if (!value_) value_.emplace(std::move(value));
        ready_.notify_all();
    }
    std::optional<T> receive(std::chrono::steady_clock::duration timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [this] { return value_.has_value(); });
        return std::move(value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

// Runs `work` on the main thread; from the main thread itself, at once.
void on_main(std::function<void()> work) {
    if (g_main_context_is_owner(g_main_context_default())) {
        work();
        return;
    }
    using Work = std::function<void()>;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// Runs `work` on the main thread and waits for its answer.
template <class T>
Result<T> ask_main(std::function<Result<T>()> work) {
    auto channel = std::make_shared<Channel<Result<T>>>();
    on_main([channel, work = std::move(work)] { channel->send(work()); });
    auto answer = channel->receive(kMainLoopWait);
    if (!answer) return fail("окно банка не отвечает");
    return std::move(*answer);
}

GtkWidget* toplevel(std::string_view name) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = all; item != nullptr; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (name == gtk_widget_get_name(widget)) found = widget;
    }
    g_list_free(all);
    return found;
}

// The open windows by label. Main thread only.
struct Window {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::uint64_t generation = 0;
    // Evaluations still waiting for the page: a closed window answers them at once.
    std::vector<std::weak_ptr<Channel<Result<std::string>>>> pending;
};

struct Registry {
    std::map<std::string, Window, std::less<>> open;
    std::uint64_t next = 1;
    state::Emit emit;

    Window* find(std::string_view label, std::uint64_t generation) {
        auto found = open.find(label);
        return found == open.end() || found->second.generation != generation ? nullptr : &found->second;
    }
};

// ---- the address the window shows ----

// WebKit reports a page's address as soon as it is asked for, while its answer may still be
// refused; so only a committed page (or a move within it) counts here, and WebKit's own error
// page for a page that failed to load has no address.
struct Shown {
    std::string address;
    std::string failed;  // the page whose load just failed: its error page comes next
};

constexpr const char* kShown = "vornelok-shown";

Shown& shown(WebKitWebView* view) { return *static_cast<Shown*>(g_object_get_data(G_OBJECT(view), kShown)); }

std::string current_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& page = shown(view);
    auto uri = current_uri(view);
    page.address = uri == page.failed ? "" : uri;
    page.failed.clear();
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer) {
    bool refused = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                   g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (event != WEBKIT_LOAD_COMMITTED && !refused) shown(view).failed = uri != nullptr ? uri : "";
    return FALSE;
}

// A move within the page (history.pushState) changes the address without a load.
void on_uri(WebKitWebView* view, GParamSpec*, gpointer) {
    if (!webkit_web_view_is_loading(view)) shown(view).address = current_uri(view);
}

// ---- the page: evaluations and the address, answered on the main thread ----

struct Evaluation {
    std::shared_ptr<Channel<Result<std::string>>> channel;
};

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        // A value JSON cannot hold (a function) is no refusal: it reads as null.
        bool unrepresentable = g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT);
        std::string text = error != nullptr ? error->message : "ошибка без описания";
        if (error != nullptr) g_error_free(error);
        evaluation->channel->send(unrepresentable ? Result<std::string>("null") : fail(std::move(text)));
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    evaluation->channel->send(std::string(json != nullptr ? json : "null"));
    g_free(json);
    g_object_unref(value);
}

class BankPage final : public bank::Page {
public:
    BankPage(std::shared_ptr<Registry> registry, std::string label, std::uint64_t generation)
        : registry_(std::move(registry)), label_(std::move(label)), generation_(generation) {}

    Result<std::optional<std::string>> evaluate(const std::string& script, std::chrono::seconds timeout) override {
        auto channel = std::make_shared<Channel<Result<std::string>>>();
        on_main([registry = registry_, label = label_, generation = generation_, script, channel] {
            Window* window = registry->find(label, generation);
            if (window == nullptr) {
                channel->send(fail(std::string(kClosed)));
                return;
            }
            std::erase_if(window->pending, [](const auto& waiting) { return waiting.expired(); });
            window->pending.push_back(channel);
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, on_evaluated, new Evaluation{channel});
        });
        auto answer = channel->receive(timeout);
        if (!answer) return std::optional<std::string>();
        if (!*answer) return fail(std::move(answer->error()));
        return std::optional<std::string>(std::move(**answer));
    }

    Result<std::string> address() override {
        return ask_main<std::string>([registry = registry_, label = label_, generation = generation_]() -> Result<std::string> {
            const Window* window = registry->find(label, generation);
            if (window == nullptr) return fail(std::string(kClosed));
            const auto& address = shown(window->view).address;
            if (address.empty()) return fail("адрес страницы банка не прочитан");
            return address;
        });
    }

private:
    std::shared_ptr<Registry> registry_;
    std::string label_;
    std::uint64_t generation_;
};

// ---- the window ----

// The folders of the bank's site data, readable by the user alone.
Result<fs::path> site_data(const bank::Bank& bank) {
    auto folder = paths::data_dir() / "web" / std::string(bank.store);
    std::error_code error;
    for (const auto& made : {folder.parent_path(), folder, folder / "data", folder / "cache"}) {
        fs::create_directories(made, error);
        if (!error) fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error) return fail("{}: {}", made.string(), error.message());
    }
    return folder;
}

struct Lock {
    std::string host;
};

// Where a decision would take the bank's page; none for a decision that cannot move it. Every
// navigation is asked for before its request goes out, the page's own and its frames' alike
// (WebKit does not say which it is); the answer to a page of the main frame is asked for later,
// once its request went out, for a navigation that began before the run.
std::optional<std::string> destination(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    const char* uri = nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return std::nullopt;
        uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    } else {
        return std::nullopt;
    }
    return std::string(uri != nullptr ? uri : "");
}

// While a page script runs, the bank window stays on the bank's https pages. A navigation that
// would leave them is refused when it is asked for: no request is made, and since a refused
// navigation starts no load, the page and its own pending requests go on untouched.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (!bank::run::in_progress()) return FALSE;
    auto to = destination(decision, type);
    if (!to) return FALSE;
    auto address = bank::parse_address(*to);
    if (address && bank::on_host(*address, static_cast<Lock*>(data)->host)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

Result<WebKitWebView*> make_view(const bank::Bank& bank) {
    auto folder = TRY(site_data(bank));
    auto* manager = webkit_website_data_manager_new("base-data-directory", (folder / "data").c_str(), "base-cache-directory",
                                                    (folder / "cache").c_str(), nullptr);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 (folder / "data" / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (auto certificate = bank::trusted_certificate()) {
        GError* error = nullptr;
        GTlsCertificate* trusted = g_tls_certificate_new_from_file(certificate->c_str(), &error);
        if (trusted == nullptr) {
            std::string text = error != nullptr ? error->message : certificate->string();
            if (error != nullptr) g_error_free(error);
            g_object_unref(context);
            return fail("{}", text);
        }
        webkit_web_context_allow_tls_certificate_for_host(context, trusted, bank.host.c_str());
        g_object_unref(trusted);
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    auto* lock = new Lock{bank.host};
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), lock,
                          [](gpointer data, GClosure*) { delete static_cast<Lock*>(data); }, GConnectFlags{});
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_object_set_data_full(G_OBJECT(view), kShown, new Shown, [](gpointer data) { delete static_cast<Shown*>(data); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri), nullptr);
    return view;
}

struct Forget {
    std::shared_ptr<Registry> registry;
    std::string label;
    std::uint64_t generation;
};

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* forget = static_cast<Forget*>(data);
    Window* window = forget->registry->find(forget->label, forget->generation);
    if (window == nullptr) return;
    for (const auto& waiting : window->pending) {
        if (auto channel = waiting.lock()) channel->send(fail(std::string(kClosed)));
    }
    forget->registry->open.erase(forget->label);
}

// Creates the bank's window on its start page. Main thread.
Result<bool> create(const std::shared_ptr<Registry>& registry, const bank::Bank& bank) {
    auto name = label(bank);
    auto view = make_view(bank);
    if (!view) return fail("окно банка не открылось: {}", view.error());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, name.c_str());
    gtk_window_set_title(GTK_WINDOW(window), fmt::format("{} — Ворнелок", bank.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(*view));
    auto generation = registry->next++;
    registry->open[name] = Window{window, *view, generation, {}};
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroy), new Forget{registry, name, generation},
                          [](gpointer data, GClosure*) { delete static_cast<Forget*>(data); }, GConnectFlags{});
    // The bank window does not outlive the main one.
    if (GtkWidget* main = toplevel(kMain)) g_signal_connect_object(main, "destroy", G_CALLBACK(gtk_widget_destroy), window, G_CONNECT_SWAPPED);
    webkit_web_view_load_uri(*view, bank.url.c_str());
    gtk_widget_show_all(window);
    return true;
}

// ---- the watcher: a main-loop timer bound to one window ----

struct Watch {
    std::shared_ptr<Registry> registry;
    const bank::Bank* bank;
    std::string label;
    std::uint64_t generation;
    bank::session::Watcher watcher;
};

void report(const Watch& watch, bank::session::State state) {
    if (watch.registry->emit) watch.registry->emit(bank::session::kEvent, bank::session::changed(*watch.bank, state));
}

gboolean on_watch(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    using bank::session::State;
    const Window* window = watch->registry->find(watch->label, watch->generation);
    if (window == nullptr) {
        // A newer window of the bank has its own watcher, which speaks for it.
        if (!watch->registry->open.contains(watch->label)) report(*watch, State::closed);
        return G_SOURCE_REMOVE;
    }
    const auto& address = shown(window->view).address;
    auto reading = bank::session::classify(address.empty() ? fail("нет адреса") : Result<std::string>(address), *watch->bank);
    auto reported = watch->watcher.read(reading);
    if (!reported) return G_SOURCE_CONTINUE;
    if (*reported == State::ready) {
        gtk_widget_hide(window->window);
        if (GtkWidget* main = toplevel(kMain)) gtk_window_present(GTK_WINDOW(main));
    } else {
        gtk_widget_show(window->window);
        gtk_window_present(GTK_WINDOW(window->window));
    }
    report(*watch, *reported);
    return G_SOURCE_CONTINUE;
}

class BankWindows final : public bank::Windows {
public:
    explicit BankWindows(state::Emit emit) : registry_(std::make_shared<Registry>()) { registry_->emit = std::move(emit); }

    Result<bool> open(const bank::Bank& bank) override {
        if (auto parsed = bank::parse_address(bank.url); !parsed) return fail("адрес банка: {}", parsed.error());
        return ask_main<bool>([registry = registry_, &bank]() -> Result<bool> {
            auto found = registry->open.find(label(bank));
            if (found == registry->open.end()) return create(registry, bank);
            gtk_widget_show(found->second.window);
            gtk_window_deiconify(GTK_WINDOW(found->second.window));
            gtk_window_present(GTK_WINDOW(found->second.window));
            return false;
        });
    }

    void close(const bank::Bank& bank) override {
        on_main([registry = registry_, name = label(bank)] {
            if (auto found = registry->open.find(name); found != registry->open.end()) gtk_widget_destroy(found->second.window);
        });
    }

    void watch(const bank::Bank& bank) override {
        on_main([registry = registry_, &bank] {
            auto found = registry->open.find(label(bank));
            if (found == registry->open.end()) return;
            auto* watch = new Watch{registry, &bank, found->first, found->second.generation, {}};
            g_timeout_add_full(G_PRIORITY_DEFAULT, kWatchMs, on_watch, watch,
                               [](gpointer data) { delete static_cast<Watch*>(data); });
        });
    }

    std::shared_ptr<bank::Page> page(const bank::Bank& bank) override {
        auto generation = ask_main<std::uint64_t>([registry = registry_, name = label(bank)]() -> Result<std::uint64_t> {
            auto found = registry->open.find(name);
            if (found == registry->open.end()) return fail(std::string(kClosed));
            return found->second.generation;
        });
        if (!generation) return nullptr;
        return std::make_shared<BankPage>(registry_, label(bank), *generation);
    }

private:
    std::shared_ptr<Registry> registry_;
};

}  // namespace

std::shared_ptr<bank::Windows> bank_windows(state::Emit emit) { return std::make_shared<BankWindows>(std::move(emit)); }

}  // namespace vornelok::platform
