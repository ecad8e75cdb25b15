/*
 * Asks ffprobe about a media file and, where its duration cannot be relied on, measures the length
 * by decoding with ffmpeg. The probes run without a permit; only decoded_duration_sec goes through
 * the gate, after the probe has ended. Each query checks in the same order: could the child be
 * run, did it exit well, does its output read.
 */
#include "jobs/ffprobe.hpp"

#include <fmt/format.h>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/ffmpeg_progress.hpp"
#include "platform/number_text.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace jobs {
namespace {
Result<platform::json> ffprobe_entries(const std::string& path, const char* entries) {
    platform::Command probe = ffprobe_command({"-v", "error", "-show_entries", entries, "-of", "json", path});
    auto run = probe.output();
    if (!run) return fail("Failed to run ffprobe: " + run.error());
    if (!run->status.success()) return fail(child_failure_text(probe, *run));
    auto doc = platform::parse_json(run->stdout_bytes);
    if (!doc) return fail("ffprobe JSON parse error: " + doc.error());
    return doc;
}
}  // namespace

Result<platform::json> ffprobe_audio(const std::string& path) {
    return ffprobe_entries(path, "stream=index,codec_type,channels,channel_layout:format=duration");
}

Result<platform::json> ffprobe_audio_format(const std::string& path) {
    return ffprobe_entries(path, "stream=index,codec_type,codec_name,sample_rate,channels,channel_layout:format=duration");
}

namespace {
// What ffprobe prints when a container's duration comes from its bitrate rather than its headers.
constexpr std::string_view kEstimated = "Estimating duration from bitrate";

// Decodes the first audio stream to the end; the time of the last decoded sample.
Result<double> decoded_duration_sec(FfmpegGate& gate, const std::string& path) {
    // The null muxer throws the decoded audio away, so standard output carries only the progress
    // report. Without an audio stream the map makes ffmpeg fail.
    const platform::Command decode = ffmpeg_command(
        {"-hide_banner", "-v", "error", "-nostats", "-i", path, "-map", "0:a:0", "-f", "null", "-", "-progress", "pipe:1"});
    auto run = TRY(gate.output(decode));
    if (!run.status.success()) return fail(std::string(platform::trim_white_space(child_failure_text(decode, run))));
    const double seconds = progress_out_time_sec(run.stdout_bytes);
    // Negated so that NaN is refused along with zero and negative values.
    if (!(seconds > 0)) return fail("no audio could be decoded");
    return seconds;
}
}  // namespace

Result<double> measured_audio_duration_sec(FfmpegGate& gate, const std::string& path) {
    // The level must be "warning": at "error" ffprobe would not print the notice of an estimated
    // duration that is searched for below.
    platform::Command probe =
        ffprobe_command({"-v", "warning", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
    auto run = probe.output();
    if (!run) return fail("ffprobe duration failed: " + run.error());
    if (!run->status.success()) return fail(child_failure_text(probe, *run));
    // Text that is no number, such as "N/A", counts as 0 and so leads to decoding instead of an
    // error.
    const double seconds =
        platform::parse_decimal(platform::trim_white_space(platform::lossy_utf8(run->stdout_bytes))).value_or(0);
    // Both conditions are needed, since an estimated duration is also a positive number.
    if (seconds > 0 && run->stderr_bytes.find(kEstimated) == std::string::npos) return seconds;
    return decoded_duration_sec(gate, path);
}

// Takes ffprobe's figure even when it is estimated from the bitrate, and never decodes. Where that
// difference matters, measured_audio_duration_sec is the one to call.
Result<double> probe_audio_duration_sec(const std::string& path) {
    platform::Command probe =
        ffprobe_command({"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
    auto run = probe.output();
    if (!run) return fail("ffprobe duration failed: " + run.error());
    if (!run->status.success()) return fail(child_failure_text(probe, *run));
    // Text that does not parse counts as 0, and so as invalid.
    double seconds = platform::parse_decimal(platform::trim_white_space(platform::lossy_utf8(run->stdout_bytes))).value_or(0);
    if (!(seconds > 0)) return fail(fmt::format("ffprobe returned invalid duration for {}", path));
    return seconds;
}
}  // namespace jobs
