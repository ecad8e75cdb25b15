/*
 * Keeps one process-wide set of analysis callbacks behind a mutex. Installing replaces the whole
 * set; callers get a copy in which three callbacks, where empty, are replaced by ones failing with
 * kAnalysisNotAvailable.
 */
#include "audio/analysis_services.hpp"

#include <mutex>

namespace audio {
namespace {
std::mutex mu;

AnalysisServices& installed() {
    static AnalysisServices services;
    return services;
}

AnalysisServices with_placeholders(AnalysisServices s) {
    if (!s.compute_and_save_waveform_peaks)
        s.compute_and_save_waveform_peaks = [](auto&, auto&, auto&, auto) -> Status { return fail(kAnalysisNotAvailable); };
    if (!s.compute_and_save_all_channel_peaks_with_lock)
        s.compute_and_save_all_channel_peaks_with_lock = [](auto&, auto&, auto) -> Status { return fail(kAnalysisNotAvailable); };
    if (!s.scan_speech_activity)
        s.scan_speech_activity = [](auto&, auto&) -> Result<ActivityScanText> { return fail(kAnalysisNotAvailable); };
    return s;
}
}  // namespace

void install_analysis_services(AnalysisServices services) {
    std::lock_guard lk(mu);
    installed() = std::move(services);
}

// Placeholders go into the copy, never the stored set. A copy taken earlier is unaffected by a
// later install.
AnalysisServices analysis_services() {
    std::lock_guard lk(mu);
    return with_placeholders(installed());
}
}  // namespace audio
