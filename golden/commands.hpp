#pragma once
#include "commands/command.hpp"

namespace golden {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);
}  // namespace golden
