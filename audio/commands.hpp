#pragma once
#include "core/args/command.hpp"

namespace audio {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);

// One register function per area, each in its own file.
void register_split_commands(core::HandlerTable& table);
void register_join_commands(core::HandlerTable& table);
void register_extract_commands(core::HandlerTable& table);
void register_directory_commands(core::HandlerTable& table);
void register_job_commands(core::HandlerTable& table);
void register_intake_commands(core::HandlerTable& table);
}  // namespace audio
