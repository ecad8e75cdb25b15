#pragma once
#include "core/args/command.hpp"

namespace analysis {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);

// One register function per area, each in its own file.
void register_peaks_commands(core::HandlerTable& table);
void register_level_commands(core::HandlerTable& table);
void register_activity_commands(core::HandlerTable& table);
}  // namespace analysis
