#pragma once
#include "commands/command.hpp"

namespace analysis {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);

// One register function per area, each in its own file.
void register_peaks_commands(commands::HandlerTable& table);
void register_level_commands(commands::HandlerTable& table);
void register_activity_commands(commands::HandlerTable& table);
}  // namespace analysis
