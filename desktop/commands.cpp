#include "desktop/commands.hpp"

namespace desktop {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace desktop
