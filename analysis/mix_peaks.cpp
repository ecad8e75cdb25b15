/*
 * Computes the peaks a transcript keeps and stores them. The mix goes through a cache: look, lock
 * the transcript, look again, then resolve a path, decode and save. The enqueue variant stops
 * after resolving the path and leaves the decoding to a background job. Channel peaks have no
 * cache, so each call with paths decodes them again, under a lock of their own.
 */
#include "analysis/mix_peaks.hpp"

#include <fmt/format.h>

#include "analysis/peak_paths.hpp"
#include "analysis/peaks_cache.hpp"
#include "analysis/run_support.hpp"
#include "audio/background_jobs.hpp"
#include "platform/golden_mode.hpp"
#include "jobs/job_manager.hpp"
#include "platform/keyed_mutex.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/runtime.hpp"
#include "store/transcript_updates.hpp"

namespace analysis {
using platform::json;

namespace {
using Clock = SteadyClock;

// Separate locks for the mix and the channels: a transcript's two computations may run side by side.
platform::KeyedMutex& mix_peak_locks() {
    // One instance for the whole process, built on the first call; the language makes that first
    // construction thread-safe.
    static platform::KeyedMutex locks;
    return locks;
}
platform::KeyedMutex& channel_peak_locks() {
    static platform::KeyedMutex locks;
    return locks;
}

// A row without minima counts as no row. get_waveform_peaks also yields empty minima when the
// stored text does not parse, so such a row is computed anew and overwritten instead of being
// served.
Result<std::optional<WaveformPeaksDto>> cached_peaks(const std::string& transcript_id) {
    auto row = TRY(get_waveform_peaks(transcript_id));
    if (row && row->min.empty()) return std::optional<WaveformPeaksDto>{};
    return row;
}
}  // namespace

Result<WaveformPeaksDto> compute_and_save_waveform_peaks(platform::App& app, const std::string& transcript_id,
                                                         const std::string& hint, std::optional<std::int64_t> requested_bins) {
    // The first look takes no lock, so a filled cache answers without waiting for a computation in
    // progress. The requested bin count plays no part in a hit: a row with 1500 bins answers a
    // request for 300.
    if (auto hit = TRY(cached_peaks(transcript_id))) {
        platform::log::info(platform::log::tags::kWaveform, fmt::format("compute_and_save skip_cache transcript_id={} bins={}", transcript_id, hit->bins));
        platform::log::info(platform::log::tags::kAudio, fmt::format(
            "compute_and_save_waveform_peaks transcript_id={} skip decode (already in DB, bins={})", transcript_id,
            hit->bins));
        return std::move(*hit);
    }
    // Held until the function returns, so it covers the save as well. Released any earlier, a
    // waiting caller could look before the row is there and decode the same file again.
    auto lock = mix_peak_locks().lock(transcript_id);
    if (auto hit = TRY(cached_peaks(transcript_id))) {
        platform::log::info(
            platform::log::tags::kWaveform, fmt::format("compute_and_save skip_cache_after_lock transcript_id={} bins={}", transcript_id, hit->bins));
        platform::log::info(platform::log::tags::kAudio, fmt::format(
            "compute_and_save_waveform_peaks transcript_id={} skip decode after wait (bins={})", transcript_id,
            hit->bins));
        return std::move(*hit);
    }
    // Resolved only after both looks missed, because this step may rebuild playback files, which
    // is far more work than reading a row.
    std::string path = TRY(resolve_waveform_audio_path(app, transcript_id, hint));
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_and_save_waveform_peaks transcript_id={} hint={} resolved={}",
                                    transcript_id, hint, path));
    auto decode_start = Clock::now();
    // The decode runs inside the guard, with the lock held; a failure leaves here and nothing is
    // written.
    WaveformPeaksDto peaks = TRY(guard_lost_task("waveform decode task panicked: {}",
                                         [&] { return decode_waveform_dto_from_path_sync(path, requested_bins); }));
    auto decode_ms = ms_since(decode_start);
    auto save_start = Clock::now();
    // The save compares both array lengths with peaks.bins and refuses a mismatch. The timer
    // started before this statement, so save_sql_ms includes turning the arrays into text.
    TRY_STATUS(save_waveform_peaks(transcript_id, peaks.bins, peaks.duration, platform::dump_json(f32_array_json(peaks.min)),
                                   platform::dump_json(f32_array_json(peaks.max))));
    platform::log::info(platform::log::tags::kWaveform, fmt::format(
        "compute_and_save transcript_id={} decode_blocking_ms={} save_sql_ms={} bins={} duration_sec={:.2f}",
        transcript_id, decode_ms, ms_since(save_start), peaks.bins, peaks.duration));
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_and_save_waveform_peaks saved transcript_id={} duration={:.1f} bins={}",
                                    transcript_id, peaks.duration, peaks.bins));
    return peaks;
}

Result<json> enqueue_waveform_peaks_for_transcript(platform::App& app, const std::string& transcript_id,
                                                   const std::optional<std::string>& path) {
    // A failing cache query ends the command with an error, unlike a missing audio file below,
    // which is part of a normal reply.
    if (auto hit = TRY(cached_peaks(transcript_id)))
        return json{{"alreadyHasPeaks", true}, {"bins", hit->bins}, {"scheduled", false}};
    // No TRY here: the failure text is placed in the reply's "error" field and the call itself
    // succeeds. This includes "Transcript not found".
    auto resolved = resolve_waveform_audio_path(app, transcript_id, path.value_or(""));
    if (!resolved) {
        platform::log::warn(platform::log::tags::kAudio, fmt::format("enqueue_waveform_peaks_for_transcript could not resolve audio for {}: {}",
                                        transcript_id, resolved.error()));
        return json{{"alreadyHasPeaks", false}, {"error", resolved.error()}, {"scheduled", false}};
    }
    // Both jobs get the path resolved here, not the caller's hint, so they start from a file that
    // has already passed the checks.
    auto& manager = *app.state<jobs::JobManager>();
    audio::spawn_mix_waveform_peaks_background(app, manager, transcript_id, *resolved);
    if (!platform::is_golden_run()) audio::spawn_activity_scan_background(app, manager, transcript_id, *resolved);
    return json{{"alreadyHasPeaks", false}, {"path", *resolved}, {"scheduled", true}};
}

Status compute_and_save_all_channel_peaks_with_lock(platform::App& app, const std::string& transcript_id,
                                                    const std::vector<std::string>& channel_paths,
                                                    std::optional<std::int64_t> bins_per_channel) {
    if (channel_paths.empty()) return {};
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_and_save_all_channel_peaks transcript_id={} paths_len={}",
                                    transcript_id, channel_paths.size()));
    // Calls for one transcript run one after the other, and each decodes and writes; the last to
    // get the lock determines what remains stored.
    auto lock = channel_peak_locks().lock(transcript_id);
    // No request gives 1500 bins, a request for 20 gives 100 and one for 9000 gives 5000.
    const std::uint32_t bins = clamp_bins(bins_per_channel, 1500, 100, 5000);
    auto start = Clock::now();
    bool saved = false;  // no file decoded: nothing is written
    TRY_STATUS(guard_lost_task("channel peaks spawn_blocking panicked: {}", [&]() -> Status {
        json peaks = decode_all_channel_peaks_parallel(app.runtime(), channel_paths, bins);
        // Leaves the lambda before the update, so peaks stored earlier stay as they were when no
        // file decodes.
        if (peaks.empty()) return {};
        TRY_STATUS(store::update_transcript_channel_peaks(transcript_id, platform::dump_json(peaks)));
        // Reached only after the update succeeded; the "saved" line below depends on it.
        saved = true;
        return {};
    }));
    platform::log::info(platform::log::tags::kWaveform, fmt::format("compute_and_save_all_channel_peaks transcript_id={} blocking_decode_save_ms={}",
                                    transcript_id, ms_since(start)));
    if (saved) platform::log::info(platform::log::tags::kAudio, "compute_and_save_all_channel_peaks saved transcript_id=" + transcript_id);
    return {};
}
}  // namespace analysis
