#include "analysis/commands.hpp"

namespace analysis {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace analysis
