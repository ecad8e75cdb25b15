#include "package/commands.hpp"

namespace package {
void register_commands(commands::HandlerTable& table) { (void)table; }
}  // namespace package
