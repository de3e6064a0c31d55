/*
 * Opens the main window, serves the embedded interface from memory and carries calls and events
 * between the page and the core. The run function builds a Shell on its stack, hands its address
 * to the GTK and WebKit callbacks and blocks in the main loop until the window is destroyed. A
 * call goes from the bridge script to on_call and the dispatcher, and its result returns through
 * answer; an event goes through on_main to Sink::deliver. Both ways back test the shared Sink,
 * which on_destroy clears. A screenshot run adds a polling loop that ends in grab.
 */
#include "app/platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/about.hpp"
#include "app/commands/dispatch.hpp"
#include "app/platform/assets.hpp"
#include "app/platform/bank_window.hpp"
#include "core/sys/console.hpp"
#include "core/sys/process.hpp"
#include "core/sys/update.hpp"
#include "core/version.hpp"

namespace vornelok::platform {
namespace {

constexpr std::string_view kScheme = "vrk";
constexpr std::string_view kRoot = "vrk://app/";
constexpr std::string_view kStart = "vrk://app/index.html";
// With no script-src, scripts fall under default-src 'self', so inline scripts in the page are
// blocked. 'none' for connect-src rules out fetch and XMLHttpRequest; calls to the core use the
// message handler instead.
constexpr const char* kCsp =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "connect-src 'none'";
constexpr int kWidth = 1320, kHeight = 860, kMinWidth = 980, kMinHeight = 620;
constexpr guint kReadyPollMs = 100;
// At most 2 min for the page to settle before a screenshot: a busy machine draws the first page
// in ten times the few seconds it takes on a quiet one.
constexpr int kReadyPolls = 1200;
// The first sight of a text counts 0, so 3 means four equal polls in a row.
constexpr int kSteadyPolls = 3;    // polls in a row that saw the same text
constexpr guint kPaintMs = 300;    // one more frame after the page said it is ready

// The page's only door to the core: a frozen object whose calls go through the one message
// handler "vrk" and whose listeners hear the events the shell delivers. Rejections carry the
// core's text itself.
constexpr const char* kBridge = R"js((() => {
  const channel = window.webkit.messageHandlers.vrk;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const textOf = (error) => (error && typeof error.message === "string" ? error.message : String(error));
  const bridge = Object.freeze({
    invoke(name, args) {
      return post({ name: String(name), args: JSON.stringify(args === undefined ? {} : args) }).then(
        (text) => JSON.parse(text),
        (error) => Promise.reject(textOf(error)),
      );
    },
    listen(event, handler) {
      const key = String(event);
      if (!listeners.has(key)) listeners.set(key, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(key).add(entry);
      return () => {
        listeners.get(key).delete(entry);
      };
    },
  });
  const deliver = (event, payload) => {
    for (const handler of [...(listeners.get(event) || [])]) {
      try {
        handler(JSON.parse(payload));
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, "__vrk", { value: bridge, writable: false, configurable: false });
  Object.defineProperty(window, "__vrkEvent", { value: deliver, writable: false, configurable: false });
})();)js";

// A view that has loaded nothing yet has a null URI, which counts as outside.
bool at_app(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(kRoot); }

// Runs `work` on the main thread (the only thread that may touch GTK or WebKit).
void on_main(std::function<void()> work) {
    using Work = std::function<void()>;
    // The function is heap-allocated because it outlives this call. GLib frees it through the
    // second lambda after its single run, and whatever it captured goes with it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// Where events and replies go: the main view while it exists. Shared with the worker threads,
// read and cleared on the main thread only.
struct Sink {
    WebKitWebView* view = nullptr;

    // Having a view is not enough: its current address must also be inside the interface, for
    // incoming calls as well as outgoing events.
    bool open() const { return view != nullptr && at_app(webkit_web_view_get_uri(view)); }

    void deliver(const std::string& event, const std::string& payload) const {
        // Events are dropped here, not queued, so whatever is emitted before the page has loaded
        // is lost to it.
        if (!open()) return;
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        // Both strings reach the script as named arguments and are not pasted into its source, so
        // quotes or line breaks in a payload cannot break it.
        g_variant_dict_insert(&args, "event", "s", event.c_str());
        g_variant_dict_insert(&args, "payload", "s", payload.c_str());
        webkit_web_view_call_async_javascript_function(view, "window.__vrkEvent(event, payload);", -1,
                                                       g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    }
};

// Callbacks hold this object's plain address, so it must stay in place for as long as the main
// loop runs.
struct Shell {
    // Shared because a worker's callback keeps its own copy and can use it without touching the
    // Shell.
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::shared_ptr<state::AppState> state;
    // Built from the state and declared after it, so it is destroyed first.
    std::unique_ptr<commands::dispatch::Dispatcher> dispatcher;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    WebKitWebView* view = nullptr;
    // Kept so that on_load_changed can activate the entry as a user would; null until install_menu
    // has run.
    GtkWidget* check_updates = nullptr;
    ShellOptions options;
    // Stays 0 unless a screenshot could not be made.
    int exit_status = 0;
    int polls = 0;
    int steady = 0;
    std::string shown;  // the page's visible text at the last readiness poll
};

// A missing or non-string property gives an empty string, so a malformed call goes on to the
// dispatcher with an empty name or empty arguments. The property and its characters are both owned
// here and must be released.
std::string text_of(JSCValue* value, const char* property) {
    JSCValue* field = jsc_value_object_get_property(value, property);
    std::string text;
    if (jsc_value_is_string(field)) {
        char* chars = jsc_value_to_string(field);
        text = chars;
        g_free(chars);
    }
    g_object_unref(field);
    return text;
}

// The context that answers are made in, for the life of the process: a context's virtual
// machine is made once and never torn down while the window runs. Main thread only.
JSCContext* reply_context() {
    static JSCContext* context = jsc_context_new();
    return context;
}

// Answers a call on the main thread; a reply for a view that is gone is dropped. The answer
// travels as the JSON text, which the bridge parses.
void answer(const std::shared_ptr<Sink>& sink, WebKitScriptMessageReply* reply, Result<std::string> result) {
    // Releases the one reference that on_call took, even when the view is gone, so it must run
    // exactly once for each reply.
    on_main([sink, reply, result = std::move(result)] {
        if (sink->view != nullptr) {
            if (result) {
                JSCValue* value = jsc_value_new_string(reply_context(), result->c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            }
        }
        webkit_script_message_reply_unref(reply);
    });
}

// Runs on the main thread and returns before the result has to be ready: the callback passes it to
// answer, which comes back to this thread.
gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (!shell->sink->open() || !jsc_value_is_object(message)) return FALSE;
    std::string name = text_of(message, "name");
    std::string args = text_of(message, "args");
    // Taken before dispatching because the callback may outlive this handler, and WebKit's own
    // reference is only good for the length of the signal.
    webkit_script_message_reply_ref(reply);
    auto sink = shell->sink;
    // The name is passed without a move because the message below still needs it. The lambda
    // captures the sink and not the shell.
    bool handled = shell->dispatcher->dispatch(name, std::move(args), [sink, reply](Result<std::string> result) {
        answer(sink, reply, std::move(result));
    });
    // An unknown command is answered here, so the page's promise is rejected with this text and
    // the reference is still released.
    if (!handled) answer(sink, reply, fail("Command {} not found", name));
    return TRUE;
}

// The interface's files from the program itself; anything else is 404. Every answer carries
// the content security policy.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view path = uri.starts_with(kRoot) ? uri.substr(kRoot.size()) : std::string_view();
    path = path.substr(0, path.find_first_of("?#"));
    // The bare root serves the start page. An address outside the root also lands on this name,
    // which is why the prefix is tested again before the search.
    if (path.empty()) path = "index.html";
    const Asset* found = nullptr;
    if (uri.starts_with(kRoot)) {
        // Paths must match exactly, including case; if two assets shared a path, the later one
        // would be served.
        for (const auto& asset : assets()) {
            if (asset.path == path) found = &asset;
        }
    }
    std::string_view bytes = found ? found->bytes : std::string_view();
    // The stream neither copies nor frees the bytes, so asset data must stay valid until WebKit
    // has read it. A miss gives an empty body.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    if (found) {
        webkit_uri_scheme_response_set_content_type(response, std::string(found->mime).c_str());
    } else {
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kCsp);
    // The response takes ownership of the headers, which is why they are not released below with
    // the response and the stream.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Navigation stays inside the interface (every frame); new windows and responses the view
// cannot show (downloads) are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Each branch decides and returns TRUE, which keeps WebKit's default handling from running
    // afterwards.
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The test is on the prefix alone, so even "about:blank" is refused.
            if (at_app(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        default:
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
}

// A null result tells WebKit that no view was made, so window.open opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // The request is settled here, and TRUE stops the default handler from answering it again.
    webkit_permission_request_deny(request);
    return TRUE;
}

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// A WebDriver session drives the main view itself (test builds only).
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) { return static_cast<Shell*>(data)->view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Ворнелок");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // From here on queued events are dropped and queued answers only release their reply. Every
    // way of closing, be it the menu, a restart, a finished screenshot or the user, comes through
    // this handler, and quitting the loop lets run return.
    shell->sink->view = nullptr;
    shell->view = nullptr;
    shell->window = nullptr;
    gtk_main_quit();
}

// After an installed update: the new program is started from the command's thread, so a failure
// reaches the caller, and this window closes on the main thread, which ends the loop and lets
// the process finish its work and exit normally.
state::Restart restart_from(Shell& shell) {
    // TRY returns early when the new program cannot be started, so the window stays open and the
    // caller gets the error.
    return [&shell](const std::filesystem::path& program) -> Status {
        TRY(sys::start(sys::Command{program.string(), sys::update::own_arguments()}));
        on_main([&shell] {
            // The user may have closed the window before this queued step runs; on_destroy has
            // then set the pointer to null.
            if (shell.window) gtk_widget_destroy(shell.window);
        });
        return {};
    };
}

WebKitWebView* make_view(Shell& shell, bool dev) {
    WebKitWebContext* context = webkit_web_context_new();
    // The scheme has to be known to the context before the view loads its first address.
    webkit_web_context_register_uri_scheme(context, std::string(kScheme).c_str(), on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
    g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
    if (shell.options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected before any page script runs, so the interface can rely on the bridge at once. Only
    // the top frame gets it; embedded frames do not.
    WebKitUserScript* bridge = webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    // The name must agree in three places: here, in the signal detail below and in
    // messageHandlers.vrk in the bridge script.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vrk", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::vrk", G_CALLBACK(on_call), &shell);

    // These properties can be set only at construction, hence g_object_new. The view keeps its own
    // references to the context and the content manager, so the local ones are dropped right
    // after.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation",
                                              static_cast<gboolean>(shell.options.automation), nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, dev);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (shell.options.screenshot) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
    return view;
}

void on_check_updates(GtkMenuItem*, gpointer data) { static_cast<Shell*>(data)->state->emit("check-updates"); }

void on_about(GtkMenuItem*, gpointer data) {
    gtk_show_about_dialog(GTK_WINDOW(static_cast<Shell*>(data)->window), "program-name", "Ворнелок", "version",
                          std::string(version()).c_str(), "comments", "Ворнелок — банк из выписок", nullptr);
}

// Destroys the window and leaves it to on_destroy to end the loop.
void on_quit(GtkMenuItem*, gpointer data) { gtk_widget_destroy(static_cast<Shell*>(data)->window); }

// The menu bar: the application's submenu with "О программе", "Проверить обновления…" as its
// second entry, and "Выйти".
void install_menu(Shell& shell) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* app = gtk_menu_item_new_with_label("Ворнелок");
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* about = gtk_menu_item_new_with_label("О программе");
    shell.check_updates = gtk_menu_item_new_with_label("Проверить обновления…");
    GtkWidget* quit = gtk_menu_item_new_with_label("Выйти");
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(shell.window), keys);
    gtk_widget_add_accelerator(quit, "activate", keys, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    // The window holds its own reference to the group, so Ctrl+Q goes on working.
    g_object_unref(keys);
    g_signal_connect(about, "activate", G_CALLBACK(on_about), &shell);
    g_signal_connect(shell.check_updates, "activate", G_CALLBACK(on_check_updates), &shell);
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), &shell);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), about);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), shell.check_updates);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(app), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), app);
    gtk_box_pack_start(GTK_BOX(shell.box), bar, FALSE, FALSE, 0);
    // The view was packed into the box first, so the bar has to be moved to the top.
    gtk_box_reorder_child(GTK_BOX(shell.box), bar, 0);
    // The window's own show_all ran before the bar existed, so the bar must be shown separately.
    gtk_widget_show_all(bar);
}

// ---- the screenshot run: wait for the page, grab the window from the X server, quit ----

gboolean grab(gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    GdkWindow* window = gtk_widget_get_window(shell->window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
    GError* error = nullptr;
    // If there is no picture at all, the save is skipped and error stays null, so the message
    // falls back to its fixed text.
    if (shot == nullptr || !gdk_pixbuf_save(shot, shell->options.screenshot->c_str(), "png", &error, nullptr)) {
        sys::to_stderr(fmt::format("снимок окна не сделан: {}\n", error ? error->message : "окно не видно"));
        shell->exit_status = 1;
    }
    if (error) g_error_free(error);
    if (shot) g_object_unref(shot);
    // Must be read before the window is destroyed, because on_destroy sets the view pointer to
    // null.
    const char* title = webkit_web_view_get_title(shell->view);
    // The text is dumped as JSON so that its line breaks are escaped and it stays on one output
    // line; bytes that are not valid UTF-8 are replaced, where the default handler would throw.
    fmt::print("title: {}\ntext: {}\n", title ? title : "",
               nlohmann::json(shell->shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::fflush(stdout);
    gtk_widget_destroy(shell->window);
    return G_SOURCE_REMOVE;
}

// Declared early because poll_ready and on_ready_answer call each other in turn.
void poll_ready(Shell* shell);

void on_ready_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // A failed evaluation gives null, which is treated like a busy page: the text stays empty, the
    // steady count restarts and the poll still counts towards the limit.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    std::string shown;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        shown = chars;
        g_free(chars);
    }
    if (value) g_object_unref(value);
    // Polls that see "", "A", "A", "A", "A" give 0, 0, 1, 2, 3, so the last one is ready. A
    // different or empty text starts again from 0.
    shell->steady = !shown.empty() && shown == shell->shown ? shell->steady + 1 : 0;
    shell->shown = std::move(shown);
    bool ready = shell->steady >= kSteadyPolls;
    // At the limit the window is grabbed as it is, ready or not, so the run does not wait forever.
    if (ready || ++shell->polls >= kReadyPolls) {
        g_timeout_add(kPaintMs, grab, shell);
    } else {
        // The next poll is set only after this answer has arrived, so slow evaluations do not pile
        // up.
        g_timeout_add(kReadyPollMs, [](gpointer data) -> gboolean {
            poll_ready(static_cast<Shell*>(data));
            return G_SOURCE_REMOVE;
        }, shell);
    }
}

// Ready: loaded, no element says it is still busy (aria-busy="true"), and the page has shown
// the same text for a few polls. A loaded document is not yet a drawn one: the interface
// mounts itself after the load and then fills in its first answers.
void poll_ready(Shell* shell) {
    // An empty string stands for "not ready", so a finished page with no visible text waits until
    // the poll limit.
    constexpr const char* kReady =
        "document.readyState === 'complete' && document.querySelector('[aria-busy=\"true\"]') === null"
        " ? document.body.innerText : ''";
    webkit_web_view_evaluate_javascript(shell->view, kReady, -1, nullptr, nullptr, nullptr, on_ready_answer, shell);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Safe to use the menu entry here: loading finishes inside the main loop, which starts after
    // install_menu.
    if (shell->options.activate == "check-updates") gtk_menu_item_activate(GTK_MENU_ITEM(shell->check_updates));
    // Once an answer has been counted, polls is above 0 and a later load does not start a second
    // polling chain.
    if (shell->options.screenshot && shell->polls == 0) poll_ready(shell);
}

}  // namespace

int run(int& argc, char**& argv, state::Startup startup, const ShellOptions& options) {
    GError* error = nullptr;
    // Fails before any state is created, so a start without a display does not touch the book.
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
        sys::to_stderr(fmt::format("приложение не запустилось: {}\n", error ? error->message : "нет дисплея"));
        if (error) g_error_free(error);
        return 1;
    }
    Shell shell;
    shell.options = options;
    state::Options state_options;
    state_options.startup = std::move(startup);
    // May be called from any thread: the name and the dumped payload are copied into the queued
    // function, and the view is looked at only on the main thread.
    state_options.emit = [sink = shell.sink](std::string_view event, const nlohmann::ordered_json& payload) {
        on_main([sink, event = std::string(event), payload = payload.dump()] { sink->deliver(event, payload); });
    };
    // Needs emit to be set already, and both must be in place before the options are moved into
    // the state.
    state_options.bank_windows = bank_windows(state_options.emit);
    state_options.restart = restart_from(shell);
    shell.state = std::make_shared<state::AppState>(std::move(state_options));
    shell.dispatcher = std::make_unique<commands::dispatch::Dispatcher>(*shell.state);
    bool dev = commands::about::about(*shell.state).dev;

    shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(shell.window, "main");
    gtk_window_set_title(GTK_WINDOW(shell.window), "Ворнелок");
    gtk_window_set_default_size(GTK_WINDOW(shell.window), kWidth, kHeight);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(shell.window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(on_destroy), &shell);
    shell.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(shell.window), shell.box);

    shell.view = make_view(shell, dev);
    // Set before the load starts, because on_call refuses calls while the sink has no view.
    shell.sink->view = shell.view;
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    gtk_box_pack_start(GTK_BOX(shell.box), GTK_WIDGET(shell.view), TRUE, TRUE, 0);
    // Only starts the load; its signals and scheme requests are handled once gtk_main runs.
    webkit_web_view_load_uri(shell.view, std::string(kStart).c_str());
    gtk_widget_show_all(shell.window);

    // The set-up step, once the window exists: the rate refresh, then the menu.
    state::sync_rates(shell.state);
    install_menu(shell);

    // Blocks until on_destroy quits the loop; grab may have changed the exit status by then.
    gtk_main();
    return shell.exit_status;
}

}  // namespace vornelok::platform
