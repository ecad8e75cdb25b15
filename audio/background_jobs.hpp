#pragma once
// The jobs that imports and channel splits queue for a transcript and nobody waits for: the probe,
// the waveform peaks of the mix and of each channel, the speech-activity scan and, for an imported
// TRM recording, the channel split itself. Each is owned by the transcript id, fills one of its
// columns and reports only through the job registry's events. None of these calls waits.
#include <chrono>
#include <string>
#include <vector>

#include "jobs/job_manager.hpp"
#include "platform/app.hpp"

namespace audio {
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
void spawn_trm_channel_peaks_background(jobs::JobManager& manager, const std::string& transcript_id,
                                        std::vector<std::string> channel_paths);
// Kind channelSplit, for an imported TRM recording: the split, persisted on the transcript.
void spawn_trm_channel_split_background(platform::App& app, jobs::JobManager& manager,
                                        const std::string& transcript_id, const std::string& audio_path);

// How long the two peak jobs of a split wait, running and holding their job permit, before they
// compute, so that opening the new transcript is not slowed by them: 3 s. Tests shorten it.
inline constexpr std::chrono::milliseconds kPeakJobDelay{3000};
void set_peak_job_delay(std::chrono::milliseconds delay);
}  // namespace audio
