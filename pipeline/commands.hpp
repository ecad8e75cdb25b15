#pragma once
#include "core/args/command.hpp"

namespace pipeline {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);

// Per-area registration, called by register_commands.
void register_replicate_commands(core::HandlerTable& table);
void register_recipe_commands(core::HandlerTable& table);
}  // namespace pipeline
