#include "analysis/commands.hpp"

#include "analysis/activity_scan.hpp"
#include "analysis/mix_peaks.hpp"
#include "audio/analysis_services.hpp"

namespace analysis {
void install_analysis_services() {
    audio::AnalysisServices services;
    services.compute_and_save_waveform_peaks = [](platform::App& app, const std::string& id, const std::string& path,
                                                  std::optional<std::uint32_t> bins) -> Status {
        TRY_STATUS(compute_and_save_waveform_peaks(app, id, path, bins));
        return {};
    };
    services.compute_and_save_all_channel_peaks_with_lock = [](const std::string& id, const std::vector<std::string>& paths,
                                                               std::optional<std::uint32_t> bins) {
        return compute_and_save_all_channel_peaks_with_lock(id, paths, bins);
    };
    services.scan_speech_activity = [](const std::string& path, jobs::FfmpegGate& gate) -> Result<audio::ActivityScanText> {
        SpeechActivityScan scan = TRY(scan_speech_activity_impl(path, std::nullopt, gate));
        return audio::ActivityScanText{scan.method, speech_activity_scan_to_activity_json(scan)};
    };
    audio::install_analysis_services(std::move(services));
}

void register_commands(commands::HandlerTable& table) {
    register_peaks_commands(table);
    register_level_commands(table);
    register_activity_commands(table);
    install_analysis_services();
}
}  // namespace analysis
