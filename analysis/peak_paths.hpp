#pragma once
// Which audio file the mix peaks of a transcript are decoded from: the caller's hint first, then
// the mix and channel files of its split, its playback file and its source. When none can be read
// and the transcript came from a TRM recording, its playback files are rebuilt first.
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/result.hpp"
#include "store/transcript.hpp"

namespace analysis {
// Distinct texts in order: the hint; the channel_files mix ("allMixPath", "all_mix_path", "all")
// and channel lists ("channelPaths", "channel_paths", "channels"); file_url; source_file_path.
// Each is trimmed and loses a leading "file://"; empty ones are left out.
std::vector<std::string> waveform_peak_path_candidates(const store::Transcript& row, const std::string& hint);

// The first candidate that is not named .avi or .divx, exists, and is no RIFF/AVI container.
std::optional<std::string> first_readable_waveform_path(const store::Transcript& row, const std::string& hint);

// A readable candidate, after the TRM playback repair when needed. "Transcript not found", or
// "No readable audio file on disk for waveform peaks (transcript {}). Caller hint was {}. Tried
// (in order): {}".
Result<std::string> resolve_waveform_audio_path(platform::App& app, const std::string& transcript_id,
                                                const std::string& hint);
}  // namespace analysis
