#pragma once
// Forced alignment of a span of words by the outside script forced_align.py, which this system
// only runs: "{interpreter} {script} --wav {wav} --words-json {words}" prints the timings as JSON;
// "{interpreter} {script} --probe" exits 0 when the script can work at all.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace audio {
// TAVIK_FORCED_ALIGN_SCRIPT when it names a regular file, else forced_align.py of the build's
// script folder, else nothing (see helper_script_path).
std::optional<std::string> forced_align_script_path();

// One program argument may hold at most this many bytes (the kernel's limit, less the final NUL).
inline constexpr std::size_t kMaxWordsJsonBytes = 128 * 1024 - 1;

// Cuts the span, runs the script on it with the words text as it came, deletes the cut WAV and
// answers the script's JSON. "forced_align.py not found", the extraction's error,
// "forced align words JSON too long: ...", "forced align python failed: {}", "forced align exited
// with error: {stderr}", "forced align JSON parse failed: {}".
Result<platform::json> align_word_span_impl(const std::string& audio_path, double start_sec, double end_sec,
                                            const std::string& words_json, std::optional<std::int32_t> channel);

// A probe that hangs must not hold the window: past this the probe counts as failed.
inline constexpr std::chrono::milliseconds kProbeLimit{5000};

// Whether the script is there and its probe exits 0 within `limit`; the reasons are logged.
bool probe_forced_aligner(std::chrono::milliseconds limit = kProbeLimit);
}  // namespace audio
