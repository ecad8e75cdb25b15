#include "store/commands.hpp"

namespace store {
void register_chunk_commands(core::HandlerTable&) {}
}  // namespace store
