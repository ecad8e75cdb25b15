#include "desktop/commands.hpp"

namespace desktop {
void register_document_commands(core::HandlerTable&) {}
}  // namespace desktop
