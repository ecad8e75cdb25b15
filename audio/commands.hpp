#pragma once
#include "core/args/command.hpp"

namespace audio {
// Registers the handlers of this subsystem's commands.
void register_commands(core::HandlerTable& table);
}  // namespace audio
