/*
 * Queues a heap-held copy of the callable as a GLib source that runs once and then frees it.
 */
#include "platform/shell/main_thread.hpp"

#include <glib.h>

namespace platform::shell {
void on_main_thread(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source triggers the delete below.
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}
}  // namespace platform::shell
