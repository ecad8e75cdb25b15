/*
 * Binds the direct commands for joining, converting, segmenting and preparing audio to their
 * implementations. Each handler reads its arguments by name, fetches shared state from the
 * application and returns the implementation's result or error unchanged. The operations run
 * inside the call, except that preparation is split in two: one command starts a job and another
 * asks after it by its id.
 */
#include "audio/audio_concat.hpp"
#include "audio/commands.hpp"
#include "audio/convert.hpp"
#include "audio/prep_job.hpp"
#include "audio/segment.hpp"
#include "audio/trm_concat.hpp"

namespace audio {
namespace {
using commands::Call;
using commands::json;

// The reference points at the application's own gate, so the handlers share one gate with each
// other and with the queued twins.
jobs::FfmpegGate& gate_of(const Call& call) { return *call.app.state<jobs::FfmpegGate>(); }

Result<json> concatenate_trm_files(const Call& call) {
    return concatenate_trm_files_impl(gate_of(call), {call.args.strings("filePaths"), call.args.opt_str("transcriptId")});
}

Result<json> check_trm_compatible(const Call& call) { return check_trm_concat_compatible(call.args.strings("filePaths")); }

Result<json> concatenate_audio_files(const Call& call) {
    // A missing "deleteSources" counts as false, the same default as in the queued twin, so both
    // leave the sources alone unless told otherwise.
    return concatenate_audio_files_impl(gate_of(call),
                                        {call.args.strings("filePaths"), call.args.opt_flag("deleteSources").value_or(false),
                                         call.args.opt_str("transcriptId")});
}

Result<json> convert_to_mp3(const Call& call) {
    return convert_trm_to_mp3_impl(gate_of(call), {call.args.str("filePath"), call.args.opt_str("transcriptId")});
}

Result<json> segment_audio_file(const Call& call) {
    return segment_audio_file_impl(gate_of(call), {call.args.str("filePath"), call.args.opt_u32("segmentSeconds"),
                                                   call.args.opt_str("transcriptId")});
}

Result<json> start_prep(const Call& call) {
    // The gate is handed over as the handle, not as a reference through gate_of, unlike in the
    // handlers above.
    return start_audio_prep_job(*call.app.state<jobs::JobManager>(), call.app.state<jobs::FfmpegGate>(),
                                {call.args.strings("filePaths"), call.args.opt_str("transcriptId")});
}

Result<json> get_prep(const Call& call) {
    return get_audio_prep_job(*call.app.state<jobs::JobManager>(), call.args.str("jobId"));
}
}  // namespace

void register_join_commands(commands::HandlerTable& table) {
    table.add("concatenate_trm_files", concatenate_trm_files);
    table.add("check_trm_concat_compatible", check_trm_compatible);
    table.add("concatenate_audio_files", concatenate_audio_files);
    table.add("convert_trm_to_mp3", convert_to_mp3);
    // Both names lead to one handler, so a change to convert_to_mp3 affects callers of either
    // command.
    table.add("convert_m4a_to_mp3", convert_to_mp3);
    table.add("segment_audio_file", segment_audio_file);
    table.add("start_audio_prep_job", start_prep);
    table.add("get_audio_prep_job", get_prep);
}
}  // namespace audio
