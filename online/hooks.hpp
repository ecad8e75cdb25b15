#pragma once
#include "platform/app.hpp"

namespace online {
// Starts the detached desktop update check, unless it is switched off: one task that announces a
// newer release with "desktop-update-available", or logs why the check failed.
void spawn_desktop_update_check(platform::App& app);
}  // namespace online
