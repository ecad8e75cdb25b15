/*
 * Registers the import command, which parses its "request" argument through the store's table,
 * hands it to process_audio_files and answers the new transcript's id.
 */
#include "audio/commands.hpp"
#include "audio/intake.hpp"

namespace audio {
namespace {
Result<commands::json> process_audio_files_command(const commands::Call& call) {
    return commands::json(TRY(process_audio_files(
        call.app, store::audio_processing_request_table().from_json(call.args.value("request")))));
}
}  // namespace

void register_intake_commands(commands::HandlerTable& table) { table.add("process_audio_files", process_audio_files_command); }
}  // namespace audio
