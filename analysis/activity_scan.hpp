#pragma once
// The speech-activity scan of a file or of one of its channels. Methods, in order, the first that
// delivers wins: the detector of this subsystem ("earshot"); only when it gets no signal and the
// script is switched on, the external speech-activity script; silence detection with ffmpeg.
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/speech_activity.hpp"
#include "jobs/ffmpeg_gate.hpp"

namespace analysis {
// TAVIK_USE_PYTHON_VAD, lower-cased, is exactly "1", "true" or "yes".
bool use_python_speech_vad();
// TAVIK_SPEECH_VAD_SCRIPT when it names a regular file (as given), else speech_activity.py of the
// build's script folder when that exists (absolute); nothing otherwise (see helper_script_path).
std::optional<std::string> speech_vad_script_path();

// The scan; a channel is cut into a temporary WAV first, deleted again whatever the outcome.
Result<SpeechActivityScan> scan_speech_activity_impl(const std::string& path, std::optional<std::int32_t> channel,
                                                     jobs::FfmpegGate& gate);

// Where speech first begins in the first 600 s of a file (at least 1 s is scanned): the start of
// the scan's first speech over that span, 0 when it finds none.
struct FirstSpeechResult {
    double first_speech_start = 0;
    double scan_duration_sec = 0;
};
platform::ordered_json first_speech_result_json(const FirstSpeechResult& result);
Result<FirstSpeechResult> detect_first_speech_start(jobs::FfmpegGate& gate, const std::string& path);

// The scan as the script's JSON object describes it; `duration` where it names none.
SpeechActivityScan speech_activity_from_script_json(const platform::json& value, double duration);
}  // namespace analysis
