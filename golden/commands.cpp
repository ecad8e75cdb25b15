#include "golden/commands.hpp"

namespace golden {
void register_commands(commands::HandlerTable& table) { (void)table; }
}  // namespace golden
