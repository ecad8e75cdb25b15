#pragma once
// The jobs that imports and channel splits queue for a transcript and nobody waits for: the probe,
// the waveform peaks of the mix and of each channel, the speech-activity scan and, for an imported
// TRM recording, the channel split itself. Each is owned by the transcript id, fills one of its
// columns and reports only through the job registry's events. None of these calls waits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"
#include "platform/app.hpp"

namespace audio {
inline constexpr const char* kAnalysisNotAvailable = "analysis not available yet";

struct ActivityScanText {
    std::string method;                 // the method that produced the scan, e.g. "earshot"
    Result<std::string> activity_json;  // the scan as the transcript's activity_analysis text
};

// The analyses these jobs run (waveform peaks, speech activity) belong to the analysis subsystem,
// which sits above this one: it hands them over as shared state of the App when the state is set
// up. A job that finds the state or its member missing fails with "analysis not available yet".
struct BackgroundAnalyses {
    static constexpr const char* kStateName = "audio::BackgroundAnalyses";
    // The transcript's mix peaks, from the cache when they are there, saved otherwise.
    std::function<Status(platform::App& app, const std::string& transcript_id, const std::string& audio_path,
                         std::optional<std::uint32_t> bins)>
        compute_and_save_waveform_peaks;
    // The peaks of every channel file, saved as the transcript's channel peaks, under its lock.
    std::function<Status(platform::App& app, const std::string& transcript_id, const std::vector<std::string>& channel_paths,
                         std::optional<std::uint32_t> bins_per_channel)>
        compute_and_save_all_channel_peaks_with_lock;
    // The speech activity of the whole recording (no single channel).
    std::function<Result<ActivityScanText>(const std::string& audio_path, jobs::FfmpegGate& gate)> scan_speech_activity;
};

// Kind ffprobe: ffprobe's facts of the file become the transcript's audio_analysis.
void spawn_probe_background(jobs::JobManager& manager, const std::string& transcript_id, const std::string& audio_path);
// Kind peaks, for an imported file that is no TRM recording: 4000 mix peaks, at once.
void spawn_import_peaks_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                   const std::string& audio_path);
// Kind activityScan: the recording's speech activity becomes the transcript's activity_analysis.
// Nothing is queued for an empty path.
void spawn_activity_scan_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                    const std::string& audio_path);
// Kind peaks, after a split: 4000 mix peaks, once the peak-job delay has passed. Nothing is queued
// for an empty path.
void spawn_mix_waveform_peaks_background(platform::App& app, jobs::JobManager& manager,
                                         const std::string& transcript_id, const std::string& audio_path);
// Kind peaks, after a split: 1500 peaks per channel file, once the peak-job delay has passed.
void spawn_trm_channel_peaks_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                        std::vector<std::string> channel_paths);
// Kind channelSplit, for an imported TRM recording: the split, persisted on the transcript.
void spawn_trm_channel_split_background(platform::App& app, jobs::JobManager& manager,
                                        const std::string& transcript_id, const std::string& audio_path);

// How long the two peak jobs of a split wait, running and holding their job permit, before they
// compute, so that opening the new transcript is not slowed by them: 3 s. Tests shorten it.
inline constexpr std::chrono::milliseconds kPeakJobDelay{3000};
void set_peak_job_delay(std::chrono::milliseconds delay);
}  // namespace audio
