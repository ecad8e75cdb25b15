#include "analysis/commands.hpp"

namespace analysis {
void register_activity_commands(core::HandlerTable&) {}
}  // namespace analysis
