#pragma once
// The five ffmpeg-based operations a golden run may ask for, as one table: which ones run
// detached, the argument each requires, the keys of its result that a golden run keeps, and the
// call that runs it. The command, its detached runs and the result slimming all read this table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/app.hpp"
#include "platform/json.hpp"

namespace golden {
// The command's arguments as decoded; absent ones stay absent.
struct GoldenFfmpegRequest {
    std::string cmd;
    std::optional<std::string> file_path;
    std::optional<std::vector<std::string>> file_paths;
    std::optional<std::string> transcript_id;
    std::optional<bool> skip_persist;
    std::optional<std::uint32_t> segment_seconds;
    std::optional<bool> delete_sources;
    std::optional<std::vector<std::vector<std::string>>> channel_chunk_paths;
    std::optional<std::vector<std::string>> channel_fallback_paths;
    std::optional<std::int64_t> max_bins;
    std::optional<double> total_duration_sec;
};

// Whether `cmd` names (byte for byte) one of the operations that run detached unless forced to
// run inside the call: the split, the segmenting and the stitched RMS bins.
bool runs_detached(std::string_view cmd);

// The keys a golden run keeps of the named operation's result; none for an unknown name.
std::optional<std::span<const char* const>> kept_result_keys(std::string_view cmd);

// Runs the operation named by the request's `cmd` and answers its full JSON result.
// "{key} required for {cmd}" when its required argument is absent (only presence is checked: an
// empty list is the operation's to judge); "unsupported golden ffmpeg cmd: {}" for any other name.
Result<platform::json> run_golden_operation(platform::App& app, jobs::FfmpegGate& gate, const GoldenFfmpegRequest& request);
}  // namespace golden
