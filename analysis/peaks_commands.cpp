#include "analysis/commands.hpp"

namespace analysis {
void register_peaks_commands(core::HandlerTable&) {}
}  // namespace analysis
