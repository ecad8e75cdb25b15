#pragma once
#include "commands/command.hpp"

namespace audio {
// Registers the handlers of this subsystem's commands.
void register_commands(commands::HandlerTable& table);

// One register function per area, each in its own file.
void register_split_commands(commands::HandlerTable& table);
void register_join_commands(commands::HandlerTable& table);
void register_extract_commands(commands::HandlerTable& table);
void register_directory_commands(commands::HandlerTable& table);
void register_job_commands(commands::HandlerTable& table);
void register_intake_commands(commands::HandlerTable& table);
}  // namespace audio
