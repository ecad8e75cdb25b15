/*
 * Builds the plugin that answers questions about GTK windows in JSON. Queries that need nothing
 * but a window are rows of a table, and one loop wraps each row in a handler; functions that take
 * further arguments, list the windows or change one are written out by hand. A handler that works
 * on a window first resolves its label through window_of, so an unknown label ends in an error
 * before GTK is touched. GTK reports logical units, which are multiplied by a scale factor on the
 * way out and divided by it on the way in.
 */
#include "platform/shell/window_plugin.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/shell/plugin_args.hpp"

namespace platform::shell {
namespace {
using Query = json (*)(GtkWindow*);

// A widget has no GdkWindow until it is realized, so a window not yet realized reports every state
// as false.
bool has_state(GtkWindow* w, GdkWindowState flag) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    return g && (gdk_window_get_state(g) & flag);
}

int scale(GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }

// Sizes and positions are physical pixels, as the interface's window module expects.
json size_of(int width, int height, GtkWindow* w) { return {{"width", width * scale(w)}, {"height", height * scale(w)}}; }

// Covers the window together with the window manager's decorations. Before the window is realized
// the rectangle stays all zero, so outer_size and outer_position then answer zeros.
GdkRectangle frame(GtkWindow* w) {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(g, &r);
    return r;
}

// Scales with the monitor's own factor, not the window's: a geometry of 1920 by 1080 at factor 2
// is reported as 3840 by 2160. No monitor becomes JSON null.
json monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    const int f = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    // GDK may know no model name, and building a JSON string from a null pointer must be avoided,
    // hence the explicit null.
    return {{"name", model ? json(model) : json(nullptr)},
            {"position", {{"x", r.x * f}, {"y", r.y * f}}},
            {"size", {{"width", r.width * f}, {"height", r.height * f}}},
            {"scaleFactor", f}};
}

GdkDisplay* display_of(GtkWindow* w) { return gtk_widget_get_display(GTK_WIDGET(w)); }

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// Query. The first member becomes the function's public name in the plugin.
const std::pair<const char*, Query> kQueries[] = {
    {"title", [](GtkWindow* w) { const char* t = gtk_window_get_title(w); return json(t ? t : ""); }},
    {"is_visible", [](GtkWindow* w) { return json(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); }},
    {"is_maximized", [](GtkWindow* w) { return json(bool(gtk_window_is_maximized(w))); }},
    {"is_minimized", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); }},
    {"is_fullscreen", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
    {"is_focused", [](GtkWindow* w) { return json(bool(gtk_window_is_active(w))); }},
    {"is_decorated", [](GtkWindow* w) { return json(bool(gtk_window_get_decorated(w))); }},
    {"is_resizable", [](GtkWindow* w) { return json(bool(gtk_window_get_resizable(w))); }},
    {"is_maximizable", [](GtkWindow* w) { return json(bool(gtk_window_get_resizable(w))); }},
    {"is_minimizable", [](GtkWindow*) { return json(true); }},
    {"is_closable", [](GtkWindow* w) { return json(bool(gtk_window_get_deletable(w))); }},
    {"is_enabled", [](GtkWindow* w) { return json(bool(gtk_widget_is_sensitive(GTK_WIDGET(w)))); }},
    {"is_always_on_top", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ABOVE)); }},
    {"scale_factor", [](GtkWindow* w) { return json(scale(w)); }},
    {"inner_size",
     [](GtkWindow* w) {
         // The child's allocation leaves out a title bar that GTK draws itself; a window without a
         // child falls back to its own allocation.
         GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
         GtkWidget* area = child ? child : GTK_WIDGET(w);
         return size_of(gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area), w);
     }},
    {"outer_size", [](GtkWindow* w) { GdkRectangle r = frame(w); return size_of(r.width, r.height, w); }},
    {"inner_position",
     [](GtkWindow* w) {
         int x = 0, y = 0;
         // The origin is that of the GdkWindow in root coordinates, without the frame that
         // outer_position includes; both numbers stay 0 before realization.
         if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(g, &x, &y);
         return json{{"x", x * scale(w)}, {"y", y * scale(w)}};
     }},
    {"outer_position", [](GtkWindow* w) { GdkRectangle r = frame(w); return json{{"x", r.x * scale(w)}, {"y", r.y * scale(w)}}; }},
    {"current_monitor",
     [](GtkWindow* w) {
         GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
         return g ? monitor_json(gdk_display_get_monitor_at_window(display_of(w), g)) : json(nullptr);
     }},
    {"primary_monitor", [](GtkWindow* w) { return monitor_json(gdk_display_get_primary_monitor(display_of(w))); }},
    {"available_monitors",
     [](GtkWindow* w) {
         json all = json::array();
         GdkDisplay* d = display_of(w);
         for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) all.push_back(monitor_json(gdk_display_get_monitor(d, i)));
         return all;
     }},
    {"cursor_position",
     [](GtkWindow* w) {
         int x = 0, y = 0;
         // Without a seat there is no pointer to ask, and the answer stays at 0, 0.
         if (GdkSeat* seat = gdk_display_get_default_seat(display_of(w)))
             gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
         return json{{"x", x * scale(w)}, {"y", y * scale(w)}};
     }},
    {"theme",
     [](GtkWindow*) {
         // g_object_get writes through the pointer as a gboolean, which is an int, so a C++ bool
         // here would be overrun.
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return json(dark ? "dark" : "light");
     }},
};

Result<GtkWindow*> window_of(const WindowLookup& windows, const json& args) {
    const std::string label = text_arg(args, "label").value_or("main");
    GtkWindow* w = windows.find(label);
    if (!w) return fail(fmt::format("window not found: {}", label));
    return w;
}
}  // namespace

Plugin make_window_plugin(WindowLookup windows, bool may_close) {
    Plugin p{"window", {}};
    if (may_close)
        p.functions["close"] = [windows](const json& args) -> Result<json> {
            // The extra reference taken below keeps the object valid until the idle callback runs,
            // even if something else destroys the window first; the callback gives it back after
            // destroying. G_SOURCE_REMOVE makes it run once.
            GtkWindow* w = TRY(window_of(windows, args));
            // once the reply has reached the page that asked
            g_idle_add(+[](gpointer window) -> gboolean {
                gtk_widget_destroy(GTK_WIDGET(window));
                g_object_unref(window);
                return G_SOURCE_REMOVE;
            }, g_object_ref(w));
            return json(nullptr);
        };
    for (const auto& [name, query] : kQueries)
        p.functions[name] = [windows, query](const json& args) -> Result<json> { return query(TRY(window_of(windows, args))); };
    p.functions["monitor_from_point"] = [windows](const json& args) -> Result<json> {
        GtkWindow* w = TRY(window_of(windows, args));
        // The object check comes first because value() throws on other JSON types. A missing key
        // yields null, which is not a number, so it fails the same way as a wrong type.
        if (!args.is_object() || !args.value("x", json()).is_number() || !args.value("y", json()).is_number())
            return fail("missing required key x or y");
        const int f = scale(w);
        // Back from physical to logical units, dropping the fraction: x = 301 at factor 2 becomes
        // 150.
        return monitor_json(gdk_display_get_monitor_at_point(display_of(w), int(args["x"].get<double>() / f),
                                                             int(args["y"].get<double>() / f)));
    };
    p.functions["get_all_windows"] = [windows](const json&) -> Result<json> { return json(windows.labels()); };
    p.functions["toggle_maximize"] = [windows](const json& args) -> Result<json> {
        GtkWindow* w = TRY(window_of(windows, args));
        // GTK passes the request to the window manager, so the state may change only after this
        // handler has answered; is_maximized tells the outcome.
        if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
        else gtk_window_maximize(w);
        return json(nullptr);
    };
    return p;
}
}  // namespace platform::shell
