/*
 * Queues the follow-up work of imports and channel splits as jobs owned by the transcript id. Each
 * spawn function wraps a work function in a closure and returns; when the job runs, that function
 * names its stage, runs ffprobe, an analysis or the split, and turns a failure into the job's
 * error. The closures that need the App hold it by reference, so it must outlive the jobs queued
 * here.
 */
#include "audio/background_jobs.hpp"

#include <atomic>
#include <fmt/format.h>
#include <thread>
#include <type_traits>

#include "audio/channel_split.hpp"
#include "audio/split_persist.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "store/transcript_updates.hpp"

namespace audio {
using jobs::JobHandle;
using jobs::JobKind;
using platform::json;

namespace {
constexpr std::uint32_t kMixPeakBins = 4000;
constexpr std::uint32_t kChannelPeakBins = 1500;

// Atomic because set_peak_job_delay may run while jobs on other threads read the value. It holds a
// bare millisecond count, 3000 at first.
std::atomic<std::chrono::milliseconds::rep> peak_job_delay_ms{kPeakJobDelay.count()};

// Blocks the calling job's thread. The delay is read once, before the sleep, so a later change
// does not shorten a wait that has begun.
void wait_peak_job_delay() { std::this_thread::sleep_for(std::chrono::milliseconds(peak_job_delay_ms.load())); }

// Runs one of the App's analyses, or fails with "analysis not available yet" when it has none.
template <class F, class... Args>
std::invoke_result_t<const F&, Args...> run_analysis(platform::App& app, F BackgroundAnalyses::*analysis, Args&&... args) {
    // Looked up on each run, not when the job is queued, so a job queued before the analyses were
    // handed over can still succeed if they are there by now.
    auto analyses = app.state<BackgroundAnalyses>();
    // Covers both a missing state and a state whose chosen member is empty; calling an empty
    // std::function would throw std::bad_function_call.
    if (!analyses || !((*analyses).*analysis)) return fail(kAnalysisNotAvailable);
    return ((*analyses).*analysis)(std::forward<Args>(args)...);
}

Result<json> probe_work(JobHandle& job, const std::string& transcript_id, const std::string& path) {
    job.set_stage("ffprobe", 0);
    json probe = TRY(jobs::ffprobe_audio(path));
    TRY_STATUS(store::update_transcript_audio_analysis(transcript_id, platform::dump_json(probe)));
    return json::object();
}

// Computes at once, where mix_peaks_work first waits out the delay; both call the same analysis
// with the same bin count.
Result<json> import_peaks_work(JobHandle& job, platform::App& app, const std::string& transcript_id,
                               const std::string& path) {
    job.set_stage("peaks", 0);
    TRY_STATUS(run_analysis(app, &BackgroundAnalyses::compute_and_save_waveform_peaks, app, transcript_id, path,
                            std::optional<std::uint32_t>(kMixPeakBins)));
    return json::object();
}

Result<json> activity_scan_work(JobHandle& job, platform::App& app, const std::string& transcript_id,
                                const std::string& path) {
    job.set_stage("activity_scan", 0);
    auto gate = app.state<jobs::FfmpegGate>();
    // Two results are nested here. The outer one fails when the analysis is not installed or
    // reports an error; the inner activity_json can fail by itself although the method is known.
    auto scan = run_analysis(app, &BackgroundAnalyses::scan_speech_activity, path, *gate);
    if (!scan) {
        platform::log::warn(platform::log::tags::kVad, fmt::format("Background activity scan failed for {}: {}", transcript_id, scan.error()));
        return fail(scan.error());
    }
    // Only activity_json is moved out, so scan->method stays valid for the log line and the
    // result. A failed inner result returns before the store, leaving the transcript's activity
    // analysis untouched.
    std::string text = TRY(std::move(scan->activity_json));
    TRY_STATUS(store::update_transcript_activity_analysis(transcript_id, text));
    platform::log::info(platform::log::tags::kVad, fmt::format("Background activity scan saved for transcript {} (method={})",
                                    transcript_id, scan->method));
    return json{{"method", scan->method}, {"ok", true}};
}

Result<json> mix_peaks_work(JobHandle& job, platform::App& app, const std::string& transcript_id, const std::string& path) {
    // The wait comes before set_stage, so the job enters its peaks stage only when computing
    // begins.
    wait_peak_job_delay();
    job.set_stage("peaks", 0);
    if (auto saved = run_analysis(app, &BackgroundAnalyses::compute_and_save_waveform_peaks, app, transcript_id, path,
                                  std::optional<std::uint32_t>(kMixPeakBins));
        !saved) {
        platform::log::warn(platform::log::tags::kAudio, "Mix waveform peaks precompute failed: " + saved.error() + " \u2013 will compute on open");
        return fail(saved.error());
    }
    platform::log::info(platform::log::tags::kAudio, "Mix waveform peaks saved for transcript " + transcript_id);
    return json{{"ok", true}};
}

// All channel files go to the analysis in one call, so the job has a single outcome for the whole
// set.
Result<json> channel_peaks_work(JobHandle& job, platform::App& app, const std::string& transcript_id,
                                const std::vector<std::string>& paths) {
    wait_peak_job_delay();
    job.set_stage("peaks", 0);
    if (auto saved = run_analysis(app, &BackgroundAnalyses::compute_and_save_all_channel_peaks_with_lock, app, transcript_id,
                                  paths, std::optional<std::uint32_t>(kChannelPeakBins));
        !saved) {
        platform::log::warn(platform::log::tags::kAudio, "TRM channel peaks precompute failed: " + saved.error() +
                            " \u2013 waveforms may load on-demand");
        return fail(saved.error());
    }
    platform::log::info(platform::log::tags::kAudio, "TRM channel peaks saved for transcript " + transcript_id);
    return json{{"ok", true}};
}

// The split and its storing: the transcript's playback is the whole point of the job, so a store
// that fails fails the job (which is then shown or retried) instead of reporting it done.
Result<json> channel_split_work(JobHandle& job, platform::App& app, const std::string& transcript_id,
                                const std::string& path) {
    job.set_stage("split", 0);
    platform::log::info(
        platform::log::tags::kAudio, fmt::format("process_audio_files TRM channel split job transcript_id={} file={}", transcript_id, path));
    auto gate = app.state<jobs::FfmpegGate>();
    auto split = split_recording(app, *gate, {path, transcript_id, std::nullopt});
    if (!split) {
        platform::log::warn(platform::log::tags::kAudio, "TRM split failed for audio-only (will use single file): " + split.error());
        return fail(split.error());
    }
    // The split already exists when storing fails, so its folder and the id are handed to
    // drop_split_of_missing_transcript. That call's result is discarded on purpose: the job must
    // report why the store failed.
    if (auto saved = persist_trm_split_for_transcript(app, *app.state<jobs::JobManager>(), transcript_id, *split); !saved) {
        platform::log::warn(platform::log::tags::kAudio,
                            fmt::format("TRM split of transcript {} could not be stored: {}", transcript_id, saved.error()));
        (void)drop_split_of_missing_transcript(transcript_id, (*split)["dir"].get<std::string>());
        return fail(saved.error());
    }
    platform::log::info(platform::log::tags::kAudio, fmt::format(
        "TRM 4ch split done for audio-only transcript {} (persist + peaks scheduled by split_audio_channels)",
        transcript_id));
    return json{{"ok", true}};
}
}  // namespace

void spawn_probe_background(jobs::JobManager& manager, const std::string& transcript_id, const std::string& audio_path) {
    manager.spawn(transcript_id, JobKind::Ffprobe,
                  [transcript_id, audio_path](JobHandle& job) { return probe_work(job, transcript_id, audio_path); });
}

void spawn_import_peaks_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                   const std::string& audio_path) {
    // The id and path are copied into the closure because the caller's strings may be gone by the
    // time the job runs.
    manager.spawn(transcript_id, JobKind::Peaks, [&app, transcript_id, audio_path](JobHandle& job) {
        return import_peaks_work(job, app, transcript_id, audio_path);
    });
}

void spawn_activity_scan_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                    const std::string& audio_path) {
    // Returning here means no job is registered, so a transcript without a recording shows no
    // failed scan.
    if (audio_path.empty()) return;
    manager.spawn(transcript_id, JobKind::ActivityScan, [&app, transcript_id, audio_path](JobHandle& job) {
        return activity_scan_work(job, app, transcript_id, audio_path);
    });
}

void spawn_mix_waveform_peaks_background(platform::App& app, jobs::JobManager& manager,
                                         const std::string& transcript_id, const std::string& audio_path) {
    if (audio_path.empty()) return;
    manager.spawn(transcript_id, JobKind::Peaks, [&app, transcript_id, audio_path](JobHandle& job) {
        return mix_peaks_work(job, app, transcript_id, audio_path);
    });
}

void spawn_trm_channel_peaks_background(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                        std::vector<std::string> channel_paths) {
    // The list is taken by value and moved on, which spares a copy when the caller passes a
    // temporary. An empty list is still queued, unlike an empty path in the mix job.
    manager.spawn(transcript_id, JobKind::Peaks, [&app, transcript_id, paths = std::move(channel_paths)](JobHandle& job) {
        return channel_peaks_work(job, app, transcript_id, paths);
    });
}

void spawn_trm_channel_split_background(platform::App& app, jobs::JobManager& manager,
                                        const std::string& transcript_id, const std::string& audio_path) {
    manager.spawn(transcript_id, JobKind::ChannelSplit, [&app, transcript_id, audio_path](JobHandle& job) {
        return channel_split_work(job, app, transcript_id, audio_path);
    });
}

void set_peak_job_delay(std::chrono::milliseconds delay) { peak_job_delay_ms = delay.count(); }
}  // namespace audio
