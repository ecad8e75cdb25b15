#pragma once
#include "commands/command.hpp"

namespace core {
// Every subsystem's handlers, by command name.
commands::HandlerTable build_handler_table();
}  // namespace core
