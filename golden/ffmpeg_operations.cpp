/*
 * Dispatches golden ffmpeg requests through one constant table. run_golden_operation finds the row
 * whose name equals cmd, checks that the row's required argument is present, and only then calls
 * its run function, which dereferences that optional without a test of its own. runs_detached and
 * kept_result_keys read the same rows, so a new operation needs one row, not three changes.
 */
#include "golden/ffmpeg_operations.hpp"

#include <array>
#include <fmt/format.h>

#include "analysis/stitched_rms.hpp"
#include "audio/audio_concat.hpp"
#include "audio/channel_split.hpp"
#include "audio/segment.hpp"
#include "audio/trm_concat.hpp"

namespace golden {
namespace {
using platform::json;
using Request = GoldenFfmpegRequest;

// Each run function is called only once its row's required argument is known to be present.
Result<json> segment(platform::App&, jobs::FfmpegGate& gate, const Request& r) {
    return audio::segment_audio_file_impl(gate, {*r.file_path, r.segment_seconds, r.transcript_id});
}

Result<json> split(platform::App& app, jobs::FfmpegGate& gate, const Request& r) {
    return audio::split_audio_channels_impl(app, gate, {*r.file_path, r.transcript_id, r.skip_persist});
}

Result<json> join_trm(platform::App&, jobs::FfmpegGate& gate, const Request& r) {
    return audio::concatenate_trm_files_impl(gate, {*r.file_paths, r.transcript_id});
}

Result<json> join_audio(platform::App&, jobs::FfmpegGate& gate, const Request& r) {
    // An absent deleteSources counts as false, so deletion has to be asked for.
    return audio::concatenate_audio_files_impl(gate, {*r.file_paths, r.delete_sources.value_or(false), r.transcript_id});
}

Result<json> stitched_rms(platform::App&, jobs::FfmpegGate& gate, const Request& r) {
    // Missing fallback paths become an empty list, while the bin limit, duration and transcript id
    // are passed on still optional.
    auto levels = TRY(analysis::compute_all_stitched_channel_rms_bins_impl(
        gate, *r.channel_chunk_paths, r.channel_fallback_paths.value_or(std::vector<std::string>{}), r.max_bins,
        r.total_duration_sec, r.transcript_id));
    return json(analysis::all_channel_rms_json(levels));
}

// These three test presence only: an empty string or list passes and reaches the operation.
bool has_file_path(const Request& r) { return r.file_path.has_value(); }
bool has_file_paths(const Request& r) { return r.file_paths.has_value(); }
bool has_chunk_paths(const Request& r) { return r.channel_chunk_paths.has_value(); }

constexpr const char* kSegmentKeys[] = {"dir", "files", "segmentSeconds", "segmentMode", "durationMs"};
constexpr const char* kSplitKeys[] = {"all",     "channels",        "dir",         "duration",
                                      "channelCount", "ffmpegPassCount", "splitDurationMs", "splitMode"};
constexpr const char* kJoinKeys[] = {"file_path"};
constexpr const char* kRmsKeys[] = {"persisted", "channelCount", "durationSec", "channels"};

// Rows own nothing: their names, key lists and functions are literals, constants and plain
// functions that last as long as the program. That is why kept_result_keys can hand out a span
// without copying.
struct Operation {
    std::string_view cmd;
    bool detached;
    const char* required;  // the argument's key, as the interface sends it
    bool (*has_required)(const Request&);
    std::span<const char* const> kept;
    Result<json> (*run)(platform::App&, jobs::FfmpegGate&, const Request&);
};

// The extent must follow the number of rows. With too few, the spare row would have an empty name
// and null function pointers, and an empty cmd would match it; too many do not compile.
const std::array<Operation, 5> kOperations{{
    {"segment_audio_file", true, "filePath", has_file_path, kSegmentKeys, segment},
    {"split_audio_channels", true, "filePath", has_file_path, kSplitKeys, split},
    {"concatenate_trm_files", false, "filePaths", has_file_paths, kJoinKeys, join_trm},
    {"concatenate_audio_files", false, "filePaths", has_file_paths, kJoinKeys, join_audio},
    {"compute_all_stitched_channel_rms_bins", true, "channelChunkPaths", has_chunk_paths, kRmsKeys, stitched_rms},
}};

// The match is exact, case included. The pointer refers into the table and is null for an unknown
// name, so callers test it first.
const Operation* find_operation(std::string_view cmd) {
    for (const auto& op : kOperations)
        if (op.cmd == cmd) return &op;
    return nullptr;
}
}  // namespace

bool runs_detached(std::string_view cmd) {
    const Operation* op = find_operation(cmd);
    // An unknown name counts as not detached, so the command runs it inside the call and the
    // caller gets the "unsupported" error directly, not through an event.
    return op && op->detached;
}

std::optional<std::span<const char* const>> kept_result_keys(std::string_view cmd) {
    const Operation* op = find_operation(cmd);
    if (!op) return std::nullopt;
    return op->kept;
}

Result<json> run_golden_operation(platform::App& app, jobs::FfmpegGate& gate, const GoldenFfmpegRequest& request) {
    const Operation* op = find_operation(request.cmd);
    if (!op) return fail(fmt::format("unsupported golden ffmpeg cmd: {}", request.cmd));
    // A split without its path answers "filePath required for split_audio_channels".
    if (!op->has_required(request)) return fail(fmt::format("{} required for {}", op->required, op->cmd));
    return op->run(app, gate, request);
}
}  // namespace golden
