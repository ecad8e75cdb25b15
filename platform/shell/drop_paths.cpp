#include "platform/shell/drop_paths.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "platform/json.hpp"

namespace platform::shell {
namespace {
// What the view's drag received so far; it counts only once the user drops.
struct DragState {
    DropPaths* drops = nullptr;
    std::vector<std::string> offered;
    bool dropped = false;  // data that arrives after the drop belongs to that drop
};

void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
    auto* state = static_cast<DragState*>(p);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    state->offered = local_paths_of_uris(uris);
    g_strfreev(uris);
    if (state->dropped) state->drops->set(state->offered);
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer p) {
    static_cast<DragState*>(p)->dropped = false;
    return FALSE;  // WebKit decides about the drag
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer p) {
    auto* state = static_cast<DragState*>(p);
    state->dropped = true;
    state->drops->set(state->offered);
    return FALSE;  // WebKit goes on to hand the drop to the page
}
}  // namespace

std::vector<std::string> local_paths_of_uris(const char* const* uris) {
    std::vector<std::string> paths;
    for (const char* const* u = uris; u && *u; ++u) {
        gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
        if (!file) continue;
        paths.push_back(lossy_utf8(file));
        g_free(file);
    }
    return paths;
}

void DropPaths::watch(WebKitWebView* view) {
    auto* state = new DragState{this, {}, false};
    // Connected before WebKit's own handlers run, so the paths are kept before the page's drop event.
    g_signal_connect_data(view, "drag-data-received", G_CALLBACK(on_data_received), state,
                          [](gpointer p, GClosure*) { delete static_cast<DragState*>(p); }, GConnectFlags(0));
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

void DropPaths::set(std::vector<std::string> paths) {
    std::lock_guard lock(mu_);
    paths_ = std::move(paths);
}

std::vector<std::string> DropPaths::take() {
    std::lock_guard lock(mu_);
    return std::exchange(paths_, {});
}

Plugin make_drop_plugin(DropPaths& drops) {
    Plugin p{"drop", {}};
    p.functions["take_paths"] = [&drops](const json&) -> Result<json> { return json(drops.take()); };
    return p;
}
}  // namespace platform::shell
