#include "golden/commands.hpp"

namespace golden {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace golden
