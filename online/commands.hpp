#pragma once
#include "commands/command.hpp"

namespace online {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);
}  // namespace online
