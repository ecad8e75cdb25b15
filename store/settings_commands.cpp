#include "store/commands.hpp"

namespace store {
void register_settings_commands(core::HandlerTable&) {}
}  // namespace store
