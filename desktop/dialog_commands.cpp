#include "desktop/commands.hpp"

namespace desktop {
void register_dialog_commands(core::HandlerTable&) {}
}  // namespace desktop
