#include "audio/commands.hpp"
#include "audio/intake.hpp"

namespace audio {
namespace {
Result<core::json> process_audio_files_command(const core::Call& call) {
    return core::json(TRY(process_audio_files(
        call.app, core::args::audio_processing_request_from(call.args.value("request")))));
}
}  // namespace

void register_intake_commands(core::HandlerTable& table) { table.add("process_audio_files", process_audio_files_command); }
}  // namespace audio
