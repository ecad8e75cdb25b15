#include "desktop/commands.hpp"

namespace desktop {
void register_file_commands(core::HandlerTable&) {}
}  // namespace desktop
