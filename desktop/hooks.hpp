#pragma once
#include "platform/app.hpp"

namespace desktop {
// Binds the loopback media file server's port and serves it until the process ends (a detached
// task); a taken port leaves the run without it, and the interface is told why.
void start_local_file_server(platform::App& app);
// Builds the application menu, sets it on the shell and registers the menu handles.
Status build_and_attach_menu(platform::App& app);
// Registers the per-user ".tavik" and ".trm" desktop associations (blocking work).
void self_register_file_associations();
}  // namespace desktop
