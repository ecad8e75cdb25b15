#include "package/commands.hpp"

namespace package {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace package
