#pragma once
#include "core/args/command.hpp"

namespace desktop {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);

// One register function per area, each in its own file.
void register_file_commands(core::HandlerTable& table);
void register_dialog_commands(core::HandlerTable& table);
void register_menu_commands(core::HandlerTable& table);
void register_window_commands(core::HandlerTable& table);
void register_document_commands(core::HandlerTable& table);
}  // namespace desktop
