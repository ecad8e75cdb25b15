#pragma once
#include "commands/command.hpp"

namespace package {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);
// The live document's commands, in their own file.
void register_document_commands(commands::HandlerTable& table);
}  // namespace package
