#include "analysis/activity_scan.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "analysis/silence_detect.hpp"
#include "analysis/speech_vad.hpp"
#include "analysis/vad_signal.hpp"
#include "audio/script_interpreter.hpp"
#include "audio/segment_extract.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace analysis {
using platform::json;
namespace fs = std::filesystem;

namespace {
constexpr double kUnknownDurationSec = 600;
constexpr double kFirstSpeechSpanMax = 600;

// Deletes the channel's temporary WAV when the scan returns, however it returns.
struct TemporaryFile {
    std::optional<std::string> path;
    ~TemporaryFile() {
        std::error_code ignored;
        if (path) fs::remove(*path, ignored);
    }
};

// The scan of the 16 kHz signal: read in-process from WAV files, through ffmpeg otherwise or
// when that fails.
Result<speech_vad::EarshotScan> native_scan(jobs::FfmpegGate& gate, const std::string& path, double limit) {
    if (auto wav = speech_vad::open_wav_16k(path, limit); wav && *wav)
        if (auto scan = speech_vad::scan_earshot(***wav); scan && scan->samples > 0) return scan;
    return speech_vad::scan_mono_f32_16k_ffmpeg(gate, path, limit);
}

template <typename T, typename Reader>
std::vector<T> read_list(const json& value, const char* key, Reader reader) {
    std::vector<T> out;
    auto it = value.find(key);
    if (it == value.end() || !it->is_array()) return out;
    for (const auto& item : *it)
        if (auto read = reader(item)) out.push_back(std::move(*read));
    return out;
}

// nothing: run silence detection. An error: the interpreter could not be started.
Result<std::optional<SpeechActivityScan>> script_scan(const std::string& script, const std::string& audio_path,
                                                      double duration) {
    platform::Command command(audio::speech_vad_python());
    command.args({script, "--audio", audio_path, "--max-duration-sec", platform::shortest_decimal(duration), "--method",
                  "auto"});
    auto run = command.output();
    if (!run) return fail("speech activity python failed: " + run.error());
    if (!run->status.success()) {
        platform::log::warn(platform::log::tags::kVad, "python scan failed stderr=" + platform::lossy_utf8(run->stderr_bytes));
        return std::nullopt;
    }
    auto value = platform::parse_json(platform::trim_white_space(platform::lossy_utf8(run->stdout_bytes)));
    if (!value) return std::nullopt;
    return speech_activity_from_script_json(*value, duration);
}
}  // namespace

bool use_python_speech_vad() {
    auto value = platform::env_var("TAVIK_USE_PYTHON_VAD");
    if (!value) return false;
    std::string lower = platform::ascii_lower(*value);
    return lower == "1" || lower == "true" || lower == "yes";
}

std::optional<std::string> speech_vad_script_path() {
    return audio::helper_script_path("TAVIK_SPEECH_VAD_SCRIPT", "speech_activity.py");
}

SpeechActivityScan speech_activity_from_script_json(const json& value, double duration) {
    SpeechActivityScan scan;
    if (!value.is_object()) return scan;  // not reached: callers pass objects
    scan.speech_segments = read_list<SpeechSegment>(value, "speechSegments", speech_segment_from_value);
    scan.silence_periods = read_list<TimeRange>(value, "silencePeriods", time_range_from_value);
    scan.activity_intervals = read_list<ActivityInterval>(value, "activityIntervals", activity_interval_from_value);
    auto number = [&](const char* key, double absent) {
        auto it = value.find(key);
        return it != value.end() && it->is_number() ? it->get<double>() : absent;
    };
    scan.first_speech_start = number("firstSpeechStart", 0);
    scan.duration_sec = number("durationSec", duration);
    auto method = value.find("method");
    scan.method = method != value.end() && method->is_string() ? method->get<std::string>() : "silero";
    return scan;
}

namespace {
// The length a scan covers: the decoded one (a header may count audio the file does not hold, or
// ffprobe only estimate it); ffprobe's reading when the file cannot be decoded to its end, unless
// that reading is no length at all (not finite, or negative).
Result<double> length_to_scan(jobs::FfmpegGate& gate, const std::string& path, const json& probe) {
    auto measured = jobs::measured_audio_duration_sec(gate, path);
    if (measured) return *measured;
    const double probed = probed_duration_sec(probe);
    if (!std::isfinite(probed) || probed < 0)
        return fail(fmt::format("{} reports a duration of {} s and cannot be decoded: {}", path, probed, measured.error()));
    return probed;
}

// The scan of the file's (or channel's) first `duration` seconds.
Result<SpeechActivityScan> scan_span(const std::string& path, std::optional<std::int32_t> channel, jobs::FfmpegGate& gate,
                                     double duration) {
    TemporaryFile segment;
    std::string audio_path = path;
    if (channel) {
        segment.path = TRY(audio::extract_audio_segment(path, 0, duration, *channel));
        audio_path = *segment.path;
    }

    const double limit = duration > 0 ? duration : kUnknownDurationSec;
    auto signal = native_scan(gate, audio_path, limit);
    if (signal) {
        double seconds = double(signal->samples) / speech_vad::kSampleRate;
        auto scan = speech_activity_from_vad_segments(signal->detections, "earshot", seconds);
        platform::log::info(
            platform::log::tags::kVad, fmt::format("earshot scan OK segments={} duration={:.1f}s", scan.speech_segments.size(), seconds));
        return scan;
    }
    platform::log::warn(platform::log::tags::kVad, fmt::format("native earshot decode/scan failed: {}; trying fallbacks", signal.error()));

    if (use_python_speech_vad())
        if (auto script = speech_vad_script_path())
            if (auto scripted = TRY(script_scan(*script, audio_path, duration))) return std::move(*scripted);
    return ffmpeg_silencedetect_scan(gate, audio_path, duration);
}
}  // namespace

Result<SpeechActivityScan> scan_speech_activity_impl(const std::string& path, std::optional<std::int32_t> channel,
                                                     jobs::FfmpegGate& gate) {
    const json probe = TRY(jobs::ffprobe_audio(path));
    return scan_span(path, channel, gate, TRY(length_to_scan(gate, path, probe)));
}

platform::ordered_json first_speech_result_json(const FirstSpeechResult& result) {
    return {{"first_speech_start", result.first_speech_start}, {"scan_duration_sec", result.scan_duration_sec}};
}

// Speech begins where the speech detector first finds it, above the recording's own room tone: a
// fixed silence threshold takes room tone louder than it for speech from the first second on.
Result<FirstSpeechResult> detect_first_speech_start(jobs::FfmpegGate& gate, const std::string& path) {
    const json probe = TRY(jobs::ffprobe_audio(path));
    const double span = std::clamp(TRY(length_to_scan(gate, path, probe)), 1.0, kFirstSpeechSpanMax);
    const SpeechActivityScan scan = TRY(scan_span(path, std::nullopt, gate, span));
    return FirstSpeechResult{scan.first_speech_start, span};
}
}  // namespace analysis
