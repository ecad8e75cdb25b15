#pragma once
// Silences found by ffmpeg's silencedetect filter: audio below -50 dB for at least 2 s. It gives
// the last-resort speech-activity scan, read from ffmpeg's log lines "silence_start: S" and
// "silence_end: E | silence_duration: L".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/speech_activity.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace analysis {
using SecondsRange = std::pair<double, double>;

struct SilenceRanges {
    std::vector<SecondsRange> speech;
    std::vector<SecondsRange> silence;
};

// The duration of ffprobe's answer: format.duration as a number text or a JSON number; 600 when
// neither. May be NaN or infinite when ffprobe says so.
double probed_duration_sec(const platform::json& probe);

// One silencedetect run over the first `span` seconds of the file (through the gate): ffmpeg's log
// text, and how many seconds it decoded. A run that fails, or decodes nothing, is no scan: silence
// is only found in audio that was read. "Failed to run ffmpeg silencedetect: {}" with the start's
// failure or the tail of what ffmpeg said; "No audio could be decoded from {path}: {}" with what
// it said, or that it said nothing.
struct SilencedetectRun {
    std::string log;
    double decoded_sec = 0;
};
Result<SilencedetectRun> run_silencedetect(jobs::FfmpegGate& gate, const std::string& path, double span);

// Silences paired from the log, sorted by start; speech is what lies between them (gaps of 0.05 s
// or less are none). A silence still open at the end closes at the duration.
SilenceRanges parse_ffmpeg_silencedetect(std::string_view log, double duration);

// Speech ranges with confidence and level 0.5, the silences as they are, method
// "ffmpeg_silencedetect".
SpeechActivityScan speech_activity_from_ffmpeg_ranges(const SilenceRanges& ranges, double duration);

// The silence-detection scan over max(duration, 1) seconds, or over what could be decoded of them
// when the file ends sooner.
Result<SpeechActivityScan> ffmpeg_silencedetect_scan(jobs::FfmpegGate& gate, const std::string& path, double duration);
}  // namespace analysis
