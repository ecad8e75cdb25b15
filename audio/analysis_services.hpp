#pragma once
// The analyses that the background jobs of imports and splits run (waveform peaks, speech
// activity) belong to the analysis subsystem, which sits above this one. It installs them here
// once at start-up; until it has, every job that needs one fails with "analysis not available yet".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/app.hpp"
#include "platform/result.hpp"

namespace audio {
inline constexpr const char* kAnalysisNotAvailable = "analysis not available yet";

struct ActivityScanText {
    std::string method;                 // the method that produced the scan, e.g. "earshot"
    Result<std::string> activity_json;  // the scan as the transcript's activity_analysis text
};

struct AnalysisServices {
    // The transcript's mix peaks, from the cache when they are there, saved otherwise.
    std::function<Status(platform::App& app, const std::string& transcript_id, const std::string& audio_path,
                         std::optional<std::uint32_t> bins)>
        compute_and_save_waveform_peaks;
    // The peaks of every channel file, saved as the transcript's channel peaks, under its lock.
    std::function<Status(const std::string& transcript_id, const std::vector<std::string>& channel_paths,
                         std::optional<std::uint32_t> bins_per_channel)>
        compute_and_save_all_channel_peaks_with_lock;
    // The speech activity of the whole recording (no single channel).
    std::function<Result<ActivityScanText>(const std::string& audio_path, jobs::FfmpegGate& gate)> scan_speech_activity;
};

// Replaces the installed services; members left empty answer "analysis not available yet".
void install_analysis_services(AnalysisServices services);
AnalysisServices analysis_services();
}  // namespace audio
