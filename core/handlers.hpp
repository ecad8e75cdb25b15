#pragma once
#include "core/args/command.hpp"

namespace core {
// Every subsystem's handlers, by command name.
HandlerTable build_handler_table();
}  // namespace core
