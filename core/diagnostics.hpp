#pragma once
#include "commands/command.hpp"
#include "platform/app.hpp"

namespace core {
// Registers PerfLog and TimingLog (each starts its writer thread).
void register_diagnostics_state(platform::App& app);
// Writes out every perf and timing event accepted so far and stops both writers, for a process
// that ends without running destructors.
void close_diagnostics_writers(platform::App& app);
void register_diagnostics_commands(commands::HandlerTable& table);
}  // namespace core
