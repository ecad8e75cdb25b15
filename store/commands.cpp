#include "store/commands.hpp"

namespace store {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace store
