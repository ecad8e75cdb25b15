#pragma once
#include "platform/app.hpp"

namespace desktop {
// Serves the loopback media file server until the process ends (a detached task).
void start_local_file_server(platform::App& app);
// Builds the application menu, sets it on the shell and registers the menu handles.
Status build_and_attach_menu(platform::App& app);
// Registers the per-user ".tavik" and ".trm" desktop associations (blocking work).
void self_register_file_associations();
}  // namespace desktop
