#include "jobs/commands.hpp"

namespace jobs {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace jobs
