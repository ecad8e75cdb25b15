#pragma once
// The peaks a transcript keeps: its mix peaks (cached in waveform_peaks, computed at most once at
// a time per transcript) and the peaks of its channel files (its channel_peaks_json column).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/waveform_peaks.hpp"
#include "platform/app.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace analysis {
// The cached record when one with peaks exists (whatever its bin count); otherwise, under the
// transcript's mix lock, the cache once more, then the resolved audio decoded and saved. A caller
// that waited for the lock normally finds the first one's result and decodes nothing.
Result<WaveformPeaksDto> compute_and_save_waveform_peaks(platform::App& app, const std::string& transcript_id,
                                                         const std::string& hint, std::optional<std::int64_t> requested_bins);

// Answers at once: {alreadyHasPeaks, bins} for a filled cache, {alreadyHasPeaks, error, scheduled}
// when no audio can be found, else {alreadyHasPeaks, path, scheduled} after queuing the mix-peaks
// job (and, outside golden runs, the activity scan).
Result<platform::json> enqueue_waveform_peaks_for_transcript(platform::App& app, const std::string& transcript_id,
                                                             const std::optional<std::string>& path);

// Channel 0 of every file, 1500 bins each without a request (else 100..5000), stored as the
// transcript's channel peaks under its channel lock. An empty list, or files none of which decode,
// write nothing and succeed.
Status compute_and_save_all_channel_peaks_with_lock(platform::App& app, const std::string& transcript_id,
                                                    const std::vector<std::string>& channel_paths,
                                                    std::optional<std::int64_t> bins_per_channel);
}  // namespace analysis
