#include "core/diagnostics.hpp"

namespace core {
void register_diagnostics_state(platform::App&) {}
void register_diagnostics_commands(HandlerTable&) {}
}  // namespace core
