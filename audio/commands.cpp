/*
 * Fills one handler table by passing it in turn to the register function of each area.
 */
#include "audio/commands.hpp"

namespace audio {
void register_commands(commands::HandlerTable& table) {
    register_split_commands(table);
    register_join_commands(table);
    register_extract_commands(table);
    register_directory_commands(table);
    register_job_commands(table);
    register_intake_commands(table);
}
}  // namespace audio
