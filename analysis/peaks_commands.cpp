/*
 * Connects the waveform peak commands to the functions that do the work. A handler unpacks named
 * arguments from the Call, passes them on and returns the outcome as JSON, with null where there
 * is nothing to show. Failures leave through TRY or TRY_STATUS before a reply is built. No state
 * is kept here, and the handlers have internal linkage, so they are reached through
 * register_peaks_commands.
 */
#include "analysis/commands.hpp"
#include "analysis/mix_peaks.hpp"
#include "analysis/peaks_cache.hpp"
#include "analysis/run_support.hpp"
#include "analysis/waveform_peaks.hpp"

namespace analysis {
namespace {
using commands::Call;
using commands::json;
using commands::Reply;

Result<Reply> get_peaks(const Call& call) {
    auto row = TRY(get_waveform_peaks(call.args.str("transcriptId")));
    // A transcript with no stored row is a normal answer, null, and not an error.
    if (!row) return Reply(nullptr);
    return peaks_dto_json(*row);
}

Result<json> save_peaks(const Call& call) {
    TRY_STATUS(save_waveform_peaks(call.args.str("transcriptId"), call.args.i64("bins"), call.args.f64("duration"),
                                   call.args.str("peaksMin"), call.args.str("peaksMax")));
    return commands::ok_null();
}

Result<Reply> channel_peaks(const Call& call) {
    // The work runs on the calling thread. A std::exception thrown inside becomes a failed Result
    // whose text has the exception's message in place of the braces.
    auto peaks = TRY(guard_lost_task("waveform blocking task panicked: {}", [&] {
        return compute_waveform_peaks_for_channel_sync(call.args.str("filePath"), call.args.i32("channelIndex"),
                                                       call.args.opt_i64("maxBins"));
    }));
    return peaks_dto_json(peaks);
}

Result<Reply> stitched_chunk_peaks(const Call& call) {
    // Settled before the guarded work starts, so an exception thrown here would not be reported
    // under the join text.
    const std::uint32_t per_chunk = clamp_bins(call.args.opt_i64("binsPerChunk"), 500, 100, 20000);
    auto peaks = TRY(guard_lost_task("stitched peaks join error: {}", [&] {
        return compute_stitched_mix_chunk_peaks_sync(call.app.runtime(), call.args.strings("chunkFilePaths"), call.args.i32("channelIndex"),
                                                     per_chunk);
    }));
    return peaks_dto_json(peaks);
}

Result<Reply> compute_and_save_peaks(const Call& call) {
    auto peaks = TRY(compute_and_save_waveform_peaks(call.app, call.args.str("transcriptId"), call.args.str("filePath"),
                                                     call.args.opt_i64("maxBins")));
    return peaks_dto_json(peaks);
}

Result<json> enqueue_peaks(const Call& call) {
    return enqueue_waveform_peaks_for_transcript(call.app, call.args.str("transcriptId"), call.args.opt_str("filePath"));
}

Result<json> all_channel_peaks(const Call& call) {
    // Replies with null on success; unlike compute_and_save_peaks, the computed peaks are not sent
    // back.
    TRY_STATUS(compute_and_save_all_channel_peaks_with_lock(call.app, call.args.str("transcriptId"), call.args.strings("channelPaths"),
                                                            call.args.opt_i64("maxBinsPerChannel")));
    return commands::ok_null();
}

}  // namespace

void register_peaks_commands(commands::HandlerTable& table) {
    // These strings are the keys the handlers are registered under; changing one still compiles
    // but breaks whoever calls by the old name.
    table.add("get_waveform_peaks", get_peaks);
    table.add("save_waveform_peaks", save_peaks);
    table.add("compute_waveform_peaks_for_channel", channel_peaks);
    table.add("compute_stitched_waveform_peaks_for_mix_chunks", stitched_chunk_peaks);
    table.add("compute_and_save_waveform_peaks", compute_and_save_peaks);
    table.add("enqueue_waveform_peaks_for_transcript", enqueue_peaks);
    table.add("compute_and_save_all_channel_peaks", all_channel_peaks);
}
}  // namespace analysis
