#include "store/commands.hpp"

namespace store {
void register_transcript_commands(core::HandlerTable&) {}
}  // namespace store
