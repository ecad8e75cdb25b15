#include "online/hooks.hpp"

#include <future>

#include "platform/log_tags.hpp"
#include "platform/runtime.hpp"

namespace online {
namespace {
// The outcome of the start-up check, shared with whoever asks for it later.
struct StartupUpdateCheck {
    static constexpr const char* kStateName = "StartupUpdateCheck";
    std::shared_future<UpdateCheck> outcome;
};
}  // namespace

void spawn_desktop_update_check(platform::App& app) {
    // Read now, not in the task: a switched-off check starts nothing at all.
    if (should_skip_update_check()) return;
    auto done = std::make_shared<std::promise<UpdateCheck>>();
    app.manage(std::make_shared<StartupUpdateCheck>(StartupUpdateCheck{done->get_future().share()}));
    app.runtime().spawn([&app, done] {
        auto found = check_for_desktop_update();
        if (!found) {
            platform::log::warn(platform::log::tags::kVersion, "update check skipped: " + found.error());
        } else if (*found) {
            app.emit("desktop-update-available", platform::json::parse(platform::dump_json(to_json(**found))));
        }
        done->set_value(std::move(found));
    });
}

UpdateCheck desktop_update_check_of_this_start(platform::App& app) {
    if (auto startup = app.state<StartupUpdateCheck>()) return startup->outcome.get();
    return check_for_desktop_update();
}
}  // namespace online
