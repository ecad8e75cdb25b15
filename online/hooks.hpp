#pragma once
#include "platform/app.hpp"

namespace online {
// Starts the detached desktop update check.
void spawn_desktop_update_check(platform::App& app);
}  // namespace online
