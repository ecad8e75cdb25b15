/*
 * Answers four level commands. Each handler reads its arguments by name from the call, borrows the
 * app's shared FFmpeg gate, except for the recording levels, runs one analysis and turns its
 * result into JSON. A failed analysis leaves through TRY as the command's error, before anything
 * is serialised.
 */
#include <fmt/format.h>

#include "analysis/channel_rms.hpp"
#include "analysis/commands.hpp"
#include "analysis/recording_levels.hpp"
#include "analysis/stitched_rms.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"

namespace analysis {
namespace {
using commands::Call;
using commands::json;
using commands::Reply;

// The gate belongs to the app's state and is lent by reference, so commands that run at the same
// time go through the same one.
jobs::FfmpegGate& gate_of(const Call& call) { return *call.app.state<jobs::FfmpegGate>(); }

Result<Reply> channel_rms(const Call& call) {
    const std::string path = call.args.str("filePath");
    // This command fixes its own default of 200 bins; the other three pass an absent maxBins on as
    // absent and leave the choice to the analysis.
    ChannelRmsDto curve = TRY(channel_rms_astats_or_decode(gate_of(call), path, call.args.opt_i64("maxBins").value_or(200), std::nullopt));
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_channel_rms_bins OK file={} duration={:.1f}s bins={}", path,
                                    curve.duration, curve.bins));
    return rms_dto_json(curve);
}

Result<Reply> stitched_rms(const Call& call) {
    auto curve = TRY(stitched_channel_rms_bins_impl(gate_of(call), call.args.strings("chunkFilePaths"), call.args.opt_i64("maxBins"),
                                                    call.args.opt_f64("totalDurationSec"), call.args.opt_str("fallbackFilePath")));
    return rms_dto_json(curve);
}

Result<Reply> all_stitched_rms(const Call& call) {
    // A list of lists of paths, taken from the raw JSON value and converted as a whole.
    auto chunks = call.args.value("channelChunkPaths").get<std::vector<std::vector<std::string>>>();
    auto reply = TRY(compute_all_stitched_channel_rms_bins_impl(gate_of(call), chunks, call.args.strings("channelFallbackPaths"),
                                                                call.args.opt_i64("maxBins"), call.args.opt_f64("totalDurationSec"),
                                                                call.args.opt_str("transcriptId")));
    return all_channel_rms_json(reply);
}
// Takes no gate and no fallback paths, but answers in the same JSON form as the stitched curves of
// all channels.
Result<Reply> recording_levels(const Call& call) {
    auto reply = TRY(recording_channel_levels_impl(call.args.strings("recordingPaths"), call.args.opt_i64("maxBins"),
                                                   call.args.opt_f64("totalDurationSec"), call.args.opt_str("transcriptId")));
    return all_channel_rms_json(reply);
}
}  // namespace

void register_level_commands(commands::HandlerTable& table) {
    table.add("compute_channel_rms_bins", channel_rms);
    table.add("compute_stitched_channel_rms_bins", stitched_rms);
    table.add("compute_all_stitched_channel_rms_bins", all_stitched_rms);
    table.add("compute_recording_channel_levels", recording_levels);
}
}  // namespace analysis
