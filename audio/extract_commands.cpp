#include "audio/commands.hpp"

namespace audio {
void register_extract_commands(core::HandlerTable&) {}
}  // namespace audio
