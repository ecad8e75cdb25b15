/*
 * Passes one handler table through the transcript, settings and chunk registrations.
 */
#include "store/commands.hpp"

namespace store {
void register_commands(commands::HandlerTable& table) {
    register_transcript_commands(table);
    register_settings_commands(table);
    register_chunk_commands(table);
}
}  // namespace store
