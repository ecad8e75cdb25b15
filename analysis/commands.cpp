/*
 * Gathers the registration of the peaks, level and activity commands into one call.
 */
#include "analysis/commands.hpp"

namespace analysis {
void register_commands(commands::HandlerTable& table) {
    register_peaks_commands(table);
    register_level_commands(table);
    register_activity_commands(table);
}
}  // namespace analysis
