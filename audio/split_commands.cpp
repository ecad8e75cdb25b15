#include "audio/commands.hpp"

namespace audio {
void register_split_commands(core::HandlerTable&) {}
}  // namespace audio
