#pragma once
#include "commands/command.hpp"

namespace pipeline {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);

// Per-area registration, called by register_commands.
void register_replicate_commands(commands::HandlerTable& table);
void register_recipe_commands(commands::HandlerTable& table);
}  // namespace pipeline
