#include "pipeline/commands.hpp"

namespace pipeline {
void register_commands(core::HandlerTable& table) { (void)table; }
}  // namespace pipeline
