#pragma once
// The mix peaks of each transcript, one row per transcript in the table waveform_peaks. The peak
// texts are stored exactly as received and parsed only to check them. Every read and write makes
// sure the table exists; a row outlives its transcript.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/waveform_peaks.hpp"
#include "platform/result.hpp"

namespace store {
class Db;
}

namespace analysis {
// A JSON text of a list of numbers, as 32-bit floats. The parser's text, or "invalid type: ...".
Result<std::vector<float>> parse_f32_array(const std::string& text);

// The stored record, or nothing. A peak text that does not read as a list of numbers reads as an
// empty list; the lengths are not compared with bins.
Result<std::optional<WaveformPeaksDto>> get_waveform_peaks(const std::string& transcript_id);

// What a save refuses: "Invalid peaks_min JSON: {}", "Invalid peaks_max JSON: {}",
// "Peaks length mismatch: bins {} min {} max {}". For a caller that checks before it writes anything.
Status check_waveform_peaks(std::int64_t bins, const std::string& peaks_min, const std::string& peaks_max);

// Inserts or replaces the row (updated_at renewed), after check_waveform_peaks.
Status save_waveform_peaks(const std::string& transcript_id, std::int64_t bins, double duration,
                           const std::string& peaks_min, const std::string& peaks_max);
// The same on an open connection, inside the caller's transaction if it holds one.
Status save_waveform_peaks(store::Db& db, const std::string& transcript_id, std::int64_t bins, double duration,
                           const std::string& peaks_min, const std::string& peaks_max);
}  // namespace analysis
