#include "online/commands.hpp"

namespace online {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace online
