#pragma once
// Readers of what ffmpeg's level filters print. They never fail: lines that do not read are
// skipped and missing values take their defaults.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace jobs {
// The first value in dB printed after `key` in a volumedetect report ("mean_volume: -23.4 dB");
// -100.0 when no line yields one. -inf reads as negative infinity.
double parse_volumedetect_value(std::string_view text, std::string_view key);
// The same value, or nothing when no line yields one: for readers that must not guess.
std::optional<double> find_volumedetect_value(std::string_view text, std::string_view key);

// The Overall.RMS_level values of an astats report (key matched in any letter case), as linear
// amplitudes in report order: -20 dB gives 0.1, -inf gives 0.0.
std::vector<double> parse_astats_rms_series(std::string_view text);

// Exactly `bins` values: the series cut to length, or padded with zeros. No resampling.
std::vector<double> normalize_rms_series_to_bins(std::vector<double> series, std::size_t bins);
}  // namespace jobs
