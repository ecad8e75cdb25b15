#include "audio/commands.hpp"

namespace audio {
void register_join_commands(core::HandlerTable&) {}
}  // namespace audio
