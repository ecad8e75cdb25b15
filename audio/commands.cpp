#include "audio/commands.hpp"

namespace audio {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace audio
