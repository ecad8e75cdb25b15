#include "online/hooks.hpp"

#include "online/version_check.hpp"
#include "platform/log_tags.hpp"
#include "platform/runtime.hpp"

namespace online {
void spawn_desktop_update_check(platform::App& app) {
    // Read now, not in the task: a switched-off check starts nothing at all.
    if (should_skip_update_check()) return;
    app.runtime().spawn([&app] {
        auto found = check_for_desktop_update();
        if (!found) {
            platform::log::warn(platform::log::tags::kVersion, "update check skipped: " + found.error());
        } else if (*found) {
            app.emit("desktop-update-available", platform::json::parse(platform::dump_json(to_json(**found))));
        }
    });
}
}  // namespace online
