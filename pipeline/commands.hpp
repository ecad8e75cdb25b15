#pragma once
#include "core/args/command.hpp"

namespace pipeline {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);
}  // namespace pipeline
