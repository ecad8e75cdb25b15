/*
 * Hands the app one object of three callbacks, through which the background jobs start the mix
 * peaks, the channel peaks and the speech-activity scan. The callbacks capture nothing, so
 * whatever they work on arrives with each call.
 */
#include "analysis/hooks.hpp"

#include "analysis/activity_scan.hpp"
#include "analysis/mix_peaks.hpp"
#include "audio/background_jobs.hpp"

namespace analysis {
void register_analysis_state(platform::App& app) {
    auto analyses = std::make_shared<audio::BackgroundAnalyses>();
    analyses->compute_and_save_waveform_peaks = [](platform::App& app, const std::string& id, const std::string& path,
                                                   std::optional<std::uint32_t> bins) -> Status {
        // Only the outcome goes back to the job; the returned peaks are dropped, since they are in
        // the database by the time this succeeds.
        TRY_STATUS(compute_and_save_waveform_peaks(app, id, path, bins));
        return {};
    };
    analyses->compute_and_save_all_channel_peaks_with_lock = [](platform::App& app, const std::string& id,
                                                                const std::vector<std::string>& paths,
                                                                std::optional<std::uint32_t> bins) {
        return compute_and_save_all_channel_peaks_with_lock(app, id, paths, bins);
    };
    analyses->scan_speech_activity = [](const std::string& path, jobs::FfmpegGate& gate) -> Result<audio::ActivityScanText> {
        SpeechActivityScan scan = TRY(scan_speech_activity_impl(path, std::nullopt, gate));
        // The scan leaves as its method plus finished JSON text, so the receiver needs no
        // knowledge of SpeechActivityScan.
        return audio::ActivityScanText{scan.method, speech_activity_scan_to_activity_json(scan)};
    };
    app.manage(std::move(analyses));
}
}  // namespace analysis
