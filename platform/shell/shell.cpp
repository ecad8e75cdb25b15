/*
 * Runs the application's GTK main loop and its web view windows, and connects them to the core.
 * Plug-in factories are collected first, build turns them into the table that call_plugin
 * searches, and run creates the web context, hooks the core's sinks and hosts to Impl, opens the
 * main window and loops until the last window is gone or an exit is requested. Window operations
 * and core events from other threads are queued to the main thread before they use the window map.
 * A close request and an exit both wait, for a limited time, until the pages have saved.
 */
#include "platform/shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <memory>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <webkit2/webkit2.h>

#include "platform/json.hpp"
#include "platform/locale.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/drop_paths.hpp"
#include "platform/shell/file_dialogs.hpp"
#include "platform/shell/menu_bar.hpp"
#include "platform/shell/folders.hpp"
#include "platform/shell/icon.hpp"
#include "platform/shell/main_thread.hpp"
#include "platform/shell/navigation.hpp"
#include "platform/shell/plugin_args.hpp"
#include "platform/shell/scheme.hpp"
#include "platform/shell/window_plugin.hpp"
#include "platform/golden_mode.hpp"

namespace platform::shell {
std::string plugin_refused_text(std::string_view name) {
    return fmt::format("Plugin command {} is not allowed", name);
}

namespace {
// Both pointers are borrowed: GTK keeps a top-level window until it is destroyed, and the window
// holds its view. The "destroy" handler in create_window removes the entry at that point.
struct Window {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool closing = false;  // waiting for its page's pending saves before it goes
};

// How long a closing window waits for its page's pending saves: a page that does not answer
// within it (a hung web process) does not keep the window open.
constexpr guint kSaveBeforeCloseBoundMs = 5000;

// Calls `then` once every view has finished its work before closing, or once the bound has passed.
void after_pages_saved(const std::vector<WebKitWebView*>& views, std::function<void()> then) {
    // Shared by the timer and one callback per view, so it lives until the last of them lets go.
    struct Wait {
        std::function<void()> then;
        size_t left;
        guint timer = 0;
        // Runs `then` at most once: the first caller takes it, and later ones, such as a page that
        // answers after the time limit, find it empty.
        void finish() {
            if (!then) return;
            // This also frees the timer's reference to this object; the caller still holds one of
            // its own.
            if (timer) g_source_remove(timer);
            timer = 0;
            // Emptied before the call, so that finish is already spent if the call leads back
            // here.
            auto run = std::move(then);
            then = nullptr;
            run();
        }
    };
    auto wait = std::make_shared<Wait>(Wait{std::move(then), views.size()});
    // Without views there would be no answer to count, so this finishes before a timer is started.
    if (views.empty()) return wait->finish();
    wait->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kSaveBeforeCloseBoundMs,
        +[](gpointer p) -> gboolean {
            auto& w = *static_cast<std::shared_ptr<Wait>*>(p);
            log::warn(log::tags::kShell, "closing before the page finished saving: it did not answer in time");
            // The source already ends through its return value, so finish must not remove it as
            // well.
            w->timer = 0;
            w->finish();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Wait>(wait), [](gpointer p) { delete static_cast<std::shared_ptr<Wait>*>(p); });
    for (WebKitWebView* view : views)
        await_before_close(view, [wait] {
            // Counts down from the number of views: with three windows, the third answer triggers
            // finish.
            if (--wait->left == 0) wait->finish();
        });
}

// Starts xdg-open without a shell, so the URI arrives as one argument whatever characters it has.
// `uri` must not be null; a failed start is only logged.
void open_in_browser(const char* uri) {
    const gchar* argv[] = {"xdg-open", uri, nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, nullptr, &error)) {
        log::warn(log::tags::kShell, fmt::format("failed to open {} in the browser: {}", uri, error->message));
        g_error_free(error);
    }
}

// Answers WebKit's question whether a navigation may go ahead. FALSE leaves other decision types,
// such as responses, to WebKit's default, while TRUE says that the decision was made here.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A plain navigation counts only as a link click. A new window also counts when a user gesture
    // caused it, so a window.open from a button press can reach the browser while one from a timer
    // is blocked.
    const bool followed_by_user =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
        (new_window && webkit_navigation_action_is_user_gesture(action));
    switch (judge_navigation(uri ? uri : "", followed_by_user)) {
    case NavigationVerdict::Allow:
        // Further windows are opened by the core, never by a page.
        if (new_window) webkit_policy_decision_ignore(decision);
        else webkit_policy_decision_use(decision);
        break;
    case NavigationVerdict::OpenInBrowser:
        webkit_policy_decision_ignore(decision);
        // `uri` cannot be null here: a null one was judged as empty text, which gives Block.
        open_in_browser(uri);
        break;
    case NavigationVerdict::Block:
        log::warn(log::tags::kShell, fmt::format("blocked navigation to {}", uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

// Grants notifications and clipboard access without asking. FALSE leaves other requests to WebKit,
// which denies them by default.
gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) || WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    return FALSE;
}

// A missing payload becomes JSON null, so an event may be sent with its name alone.
json payload_arg(const json& args) { return args.is_object() ? args.value("payload", json(nullptr)) : json(nullptr); }

// "plugin:event|emit" gives "event" and "emit"; without the prefix or the bar, both parts are
// empty. The results are views into `name`, which has to outlive them.
std::pair<std::string_view, std::string_view> split_plugin_name(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return {};
    name.remove_prefix(prefix.size());
    auto bar = name.find('|');
    if (bar == std::string_view::npos) return {};
    return {name.substr(0, bar), name.substr(bar + 1)};
}
}  // namespace

// Holds the shell's state and acts as the core's window host. Callbacks and plug-ins keep plain
// pointers to it, so it has to stay at one heap address for as long as they can run.
struct Shell::Impl final : WindowHost {
    App& app;
    ShellOptions options;
    CommandHandler handler;
    SetupHook setup;
    std::map<std::string, Plugin, std::less<>> plugins;
    // Open windows by label. create_window adds an entry and the window's "destroy" handler erases
    // it.
    std::map<std::string, Window, std::less<>> windows;
    WebKitWebContext* context = nullptr;
    // Set at the start of run; on_main compares the calling thread with it.
    std::thread::id main_thread;
    int exit_code = 0;  // what an exit request asked for; 0 when the last window closed

    // Kept in the order they were added, which is the order in which build calls them.
    std::vector<PluginFactory> factories;
    MenuBar menu_bar;
    DropPaths drops;

    explicit Impl(App& a) : app(a) {}

    // "event": pages emit to every page (through the core's emit, so the core's sink sees it too)
    // or to one window.
    Plugin event_plugin() {
        Plugin events{"event", {}};
        // A missing or non-text "event" returns the error before anything is sent.
        events.functions["emit"] = [this](const json& args) -> Result<json> {
            app.emit(TRY(required_text_arg(args, "event")), payload_arg(args));
            return json(nullptr);
        };
        events.functions["emit_to"] = [this](const json& args) -> Result<json> {
            std::string event = TRY(required_text_arg(args, "event"));
            // Goes straight to the named window without passing through the core. A name that
            // matches no window is not an error: nothing is delivered and the reply is still null.
            deliver(event, payload_arg(args), TRY(required_text_arg(args, "target")));
            return json(nullptr);
        };
        return events;
    }

    // The pointer holds until that window's entry is erased, since map entries do not move when
    // others come or go.
    Window* find(std::string_view label) {
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : &it->second;
    }

    // Window operations may come from task threads; GTK is only touched on the main thread.
    template <class F>
    auto on_main(F fn) {
        // On the main thread the call runs directly; queuing it and then waiting would block the
        // very loop that has to run it.
        if (std::this_thread::get_id() == main_thread) return fn();
        using R = decltype(fn());
        // std::function needs a copyable callable and a promise can only be moved, hence the
        // shared pointer.
        auto done = std::make_shared<std::promise<R>>();
        auto result = done->get_future();
        on_main_thread([done, fn]() mutable {
            if constexpr (std::is_void_v<R>) fn(), done->set_value();
            else done->set_value(fn());
        });
        // This wait is also what lets callers pass lambdas that capture by reference: their locals
        // stay alive until `fn` has run.
        return result.get();
    }

    bool has_window(std::string_view label) override {
        return on_main([&] { return find(label) != nullptr; });
    }
    // This and the next three do nothing for an unknown label.
    void show(std::string_view label) override {
        on_main([&] { if (Window* w = find(label)) gtk_widget_show(GTK_WIDGET(w->window)); });
    }
    void focus(std::string_view label) override {
        on_main([&] { if (Window* w = find(label)) gtk_window_present(w->window); });
    }
    void maximize(std::string_view label) override {
        on_main([&] { if (Window* w = find(label)) gtk_window_maximize(w->window); });
    }
    void unminimize(std::string_view label) override {
        on_main([&] { if (Window* w = find(label)) gtk_window_deiconify(w->window); });
    }
    // A label that is already open is only brought forward, and its title and route stay as they
    // are. A new window takes its size and limits from the main window's spec, and a route such as
    // "settings" becomes "/settings".
    Status open_or_focus(std::string_view label, std::string_view title, std::string_view route) override {
        return on_main([&]() -> Status {
            if (Window* w = find(label)) {
                gtk_window_present(w->window);
                return {};
            }
            WindowSpec spec = options.main_window;
            spec.label = std::string(label);
            spec.title = std::string(title);
            spec.route = route.starts_with('/') ? std::string(route) : "/" + std::string(route);
            spec.visible = true;
            // Not automated: an automation session is given the main window's view.
            create_window(spec, false);
            return {};
        });
    }

    // Builds a view on the shared context, with the bridge, policy and drop handling in place
    // before anything is loaded. It comes back with a floating reference, which the box in
    // MenuBar::attach takes over.
    WebKitWebView* create_view(bool automated, const std::string& label) {
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", TRUE, "javascript-can-access-clipboard", TRUE, "enable-fullscreen", TRUE,
            "media-playback-requires-user-gesture", FALSE, nullptr);
        WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Made with g_object_new because the context, content manager and automation flag can be
        // set only at construction.
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                                  "website-policies", policies, "user-content-manager", content,
                                                  "is-controlled-by-automation", gboolean(automated), nullptr));
        // The view holds its own references by now.
        g_object_unref(content);
        g_object_unref(policies);
        g_object_unref(settings);
        // The bridge gets the member's address, so the handler must stay where it is while views
        // exist.
        install_bridge(view, &handler, label);
        g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
        g_signal_connect(view, "permission-request", G_CALLBACK(permission_request), nullptr);
        drops.watch(view);
        return view;
    }

    // Sets up a window, records it and only then loads its page. The label must be unused, as a
    // second window under it would overwrite the first one's entry.
    void create_window(const WindowSpec& spec, bool automated) {
        GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window, spec.title.c_str());
        gtk_window_set_default_size(window, spec.width, spec.height);
        GdkGeometry limits{};
        limits.min_width = spec.min_width;
        limits.min_height = spec.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        GdkPixbuf* icon = default_window_icon();
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);

        WebKitWebView* view = create_view(automated, spec.label);
        menu_bar.attach(window, view, spec.label);
        gtk_widget_show(GTK_WIDGET(view));
        windows[spec.label] = Window{window, view};

        struct Closing { Impl* self; std::string label; };
        // Closing the window (its close button, the window manager) writes the page's pending
        // changes first; the window goes once they are written.
        g_signal_connect_data(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                                  auto* c = static_cast<Closing*>(p);
                                  c->self->close_after_saving(c->label);
                                  // TRUE stops GTK from destroying the window at once;
                                  // close_after_saving does that later.
                                  return TRUE;
                              }),
                              new Closing{this, spec.label}, [](gpointer p, GClosure*) { delete static_cast<Closing*>(p); },
                              GConnectFlags(0));
        g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                                  auto* c = static_cast<Closing*>(p);
                                  // Both steps drop pointers to a window that is going away. The
                                  // erase comes before the test, so closing the last window ends
                                  // the loop.
                                  c->self->menu_bar.detach(GTK_WINDOW(w));
                                  c->self->windows.erase(c->label);
                                  if (c->self->windows.empty()) gtk_main_quit();
                              }),
                              new Closing{this, spec.label}, [](gpointer p, GClosure*) { delete static_cast<Closing*>(p); },
                              GConnectFlags(0));
        // The page (or an automation session that ends) asks to close: the window goes with it.
        g_signal_connect_data(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                                  auto* c = static_cast<Closing*>(p);
                                  c->self->close_after_saving(c->label);
                              }),
                              new Closing{this, spec.label}, [](gpointer p, GClosure*) { delete static_cast<Closing*>(p); },
                              GConnectFlags(0));
        // The route has to start with a slash; without one it would run into the host name and
        // is_own_page would refuse the result.
        webkit_web_view_load_uri(view, (std::string(kOwnOrigin) + spec.route).c_str());
        // A window that starts hidden still loads its page and appears with a later show.
        if (spec.visible) gtk_widget_show(GTK_WIDGET(window));
    }

    void close_after_saving(const std::string& label) {
        Window* w = find(label);
        // The flag makes repeated close requests share one wait instead of starting another.
        if (!w || w->closing) return;
        w->closing = true;
        after_pages_saved({w->view}, [this, label] {
            // Looked up again, since the window may have gone some other way during the wait.
            if (Window* gone = find(label)) gtk_widget_destroy(GTK_WIDGET(gone->window));
        });
    }

    std::vector<WebKitWebView*> all_views() const {
        std::vector<WebKitWebView*> views;
        for (const auto& [label, w] : windows) views.push_back(w.view);
        return views;
    }

    // An empty `only_label` means every window; otherwise the label has to match exactly.
    void deliver(const std::string& event, const json& payload, std::string_view only_label = {}) {
        for (auto& [label, w] : windows)
            if (only_label.empty() || label == only_label) deliver_event(w.view, event, payload);
    }

    // Lets an automation session drive the application. The session gets the view of the existing
    // main window, which run creates as controlled by automation, or null if that window is gone.
    void allow_automation() {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
                             auto* self = static_cast<Impl*>(p);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, self->options.identity.product_name.c_str());
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) {
                                                  Window* main = static_cast<Impl*>(p)->find(static_cast<Impl*>(p)->options.main_window.label);
                                                  return main ? main->view : nullptr;
                                              }),
                                              p);
                         }),
                         this);
    }

    // Must run before a window is created: it provides the context the views are built on and
    // registers the scheme their pages load from. If the folders cannot be had, it returns before
    // a context exists.
    Status create_context() {
        AppFolders folders = TRY(app_folders(options.identity.identifier));
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", folders.webview_data.c_str(), "base-cache-directory", folders.webview_cache.c_str(), nullptr);
        context = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        register_asset_scheme(context, options.assets, options.entry_policy);
        if (options.automation) allow_automation();
        return {};
    }
};

Shell::Shell(App& app) : impl_(std::make_unique<Impl>(app)) {
    Impl* self = impl_.get();
    // The built-in plug-ins are queued first, so build creates them before those that the
    // application adds.
    add_plugin([self](const ShellOptions&) -> Result<Plugin> {
        return make_window_plugin(
            {
                [self](std::string_view label) { Window* w = self->find(label); return w ? w->window : nullptr; },
                [self] {
                    std::vector<std::string> labels;
                    for (const auto& [label, w] : self->windows) labels.push_back(label);
                    return labels;
                },
            },
            platform::is_golden_run());
    });
    add_plugin([self](const ShellOptions&) -> Result<Plugin> { return self->event_plugin(); });
    add_plugin([self](const ShellOptions&) -> Result<Plugin> { return make_drop_plugin(self->drops); });
}

Shell::~Shell() = default;

void Shell::add_plugin(PluginFactory factory) { impl_->factories.push_back(std::move(factory)); }

// Calls the factories with the stored options, and the first failure ends the build with its
// error. A later plug-in replaces an earlier one of the same name.
Status Shell::build(ShellOptions options) {
    impl_->options = std::move(options);
    for (const auto& factory : impl_->factories) {
        Plugin plugin = TRY(factory(impl_->options));
        std::string name = plugin.name;
        impl_->plugins[name] = std::move(plugin);
    }
    return {};
}
void Shell::set_command_handler(CommandHandler handler) { impl_->handler = std::move(handler); }
void Shell::set_setup_hook(SetupHook hook) { impl_->setup = std::move(hook); }

// Runs the function on the calling thread. An unknown plug-in and an unknown function are refused
// with the same text, which carries the full name.
Result<json> Shell::call_plugin(std::string_view name, const json& args) {
    auto [plugin, function] = split_plugin_name(name);
    auto p = impl_->plugins.find(plugin);
    if (p == impl_->plugins.end()) return fail(plugin_refused_text(name));
    auto f = p->second.functions.find(function);
    if (f == p->second.functions.end()) return fail(plugin_refused_text(name));
    return f->second(args);
}

// Blocks until the main loop ends. Returns 1 when GTK or the web context cannot be set up,
// otherwise the stored exit code.
int Shell::run() {
    Impl& s = *impl_;
    // Recorded first, because on_main would otherwise queue calls made on this thread and wait for
    // them.
    s.main_thread = std::this_thread::get_id();
    // The toolkit would set the whole locale from the environment, numbers included.
    gtk_disable_setlocale();
    platform::use_desktop_locale();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("failed to initialise GTK: no display\n", stderr);
        return 1;
    }
    if (auto ready = s.create_context(); !ready) {
        std::fprintf(stderr, "failed to build the application: %s\n", ready.error().c_str());
        return 1;
    }
    // Event and payload are captured by value, as delivery happens after the sink has returned.
    s.app.set_event_sink([&s](const std::string& event, const json& payload) {
        on_main_thread([&s, event, payload] { s.deliver(event, payload); });
    });
    s.app.set_window_event_sink([&s](const std::string& window, const std::string& event, const json& payload) {
        // An empty name is dropped, since deliver would take it to mean every window.
        on_main_thread([&s, window, event, payload] { if (!window.empty()) s.deliver(event, payload, window); });
    });
    // Queued behind the events already emitted, so the pages get those first; the pages write what
    // they hold before the loop ends.
    s.app.set_exit_handler([&s](int code) {
        on_main_thread([&s, code] {
            s.exit_code = code;
            // The windows are not destroyed on this path: the loop is stopped directly once the
            // pages have answered or the time is up.
            after_pages_saved(s.all_views(), [] { gtk_main_quit(); });
        });
    });
    s.app.set_window_host(&s);
    // The menu bar is a member of Impl, so the shared pointer handed to the core deletes nothing.
    s.app.manage<MenuHost>(std::shared_ptr<MenuHost>(&s.menu_bar, [](MenuHost*) {}));
    s.app.manage<DialogHost>(make_dialog_host());
    s.create_window(s.options.main_window, s.options.automation);
    // Queued, so setup runs inside the loop, after the main window has been created. A failure
    // ends the process right here, as a queued callback cannot return an error through run.
    on_main_thread([&s] {
        if (!s.setup) return;
        if (auto done = s.setup(); !done) {
            std::fprintf(stderr, "error while running the setup hook: %s\n", done.error().c_str());
            std::exit(1);
        }
    });
    gtk_main();
    // These handlers refer to Impl, so the core lets go of them before run returns.
    s.app.set_exit_handler(nullptr);
    s.app.set_window_host(nullptr);
    s.app.set_window_event_sink(nullptr);
    s.app.set_event_sink(nullptr);
    return s.exit_code;
}
}  // namespace platform::shell
