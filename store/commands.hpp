#pragma once
#include "core/args/command.hpp"

namespace store {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);

// One register function per area, each in its own file.
void register_transcript_commands(core::HandlerTable& table);
void register_transcript_update_commands(core::HandlerTable& table);  // called by the one above
void register_settings_commands(core::HandlerTable& table);
void register_chunk_commands(core::HandlerTable& table);  // audio chunks and clearing the database
}  // namespace store
