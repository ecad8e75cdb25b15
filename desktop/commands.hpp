#pragma once
#include "commands/command.hpp"

namespace desktop {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);

// One register function per area, each in its own file.
void register_file_commands(commands::HandlerTable& table);
void register_dialog_commands(commands::HandlerTable& table);
void register_menu_commands(commands::HandlerTable& table);
void register_window_commands(commands::HandlerTable& table);
void register_document_commands(commands::HandlerTable& table);
}  // namespace desktop
