#pragma once
#include "commands/command.hpp"

namespace store {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);

// One register function per area, each in its own file.
void register_transcript_commands(commands::HandlerTable& table);
void register_transcript_update_commands(commands::HandlerTable& table);  // called by the one above
void register_settings_commands(commands::HandlerTable& table);
void register_chunk_commands(commands::HandlerTable& table);  // audio chunks and clearing the database
}  // namespace store
