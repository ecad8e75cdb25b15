#pragma once
#include "online/version_check.hpp"
#include "platform/app.hpp"

namespace online {
// Starts the detached desktop update check, unless it is switched off: one task that announces a
// newer release with "desktop-update-available", or logs why the check failed.
void spawn_desktop_update_check(platform::App& app);

// The update check of this start: the outcome of the start-up check once it has been started
// (waiting for it), so a page that asks after the announcement sends no second request; a fresh
// check when none was started.
UpdateCheck desktop_update_check_of_this_start(platform::App& app);
}  // namespace online
