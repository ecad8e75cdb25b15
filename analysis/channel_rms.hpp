#pragma once
// Level curves of single files: linear RMS amplitudes (1.0 = full scale) in equal time bins,
// measured by ffmpeg's astats filter in a gated child, or decoded in-process when ffmpeg cannot.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace analysis {
struct ChannelRmsDto {
    std::uint32_t bins = 0;  // the length of rms
    double duration = 0;     // seconds
    std::vector<double> rms;
};

// {bins, duration, rms} in that order.
platform::ordered_json rms_dto_json(const ChannelRmsDto& dto);

// Every level curve has 50..172800 bins: at the 0.25 s window floor the most is twelve hours'
// worth, so a caller can keep bins of one width at any length a hearing has, and a curve stays
// bounded (a few megabytes at most) beyond.
inline constexpr std::int64_t kMinRmsBins = 50;
inline constexpr std::int64_t kMaxRmsBins = 172'800;
std::uint32_t clamp_rms_bins(std::int64_t requested);

// The filter of one astats run: windows of `window_sec` at `sample_rate`, one value per window.
std::string astats_rms_filter(double window_sec, int sample_rate);

// ffmpeg's curve: (duration, exactly B values). The duration is the hint when above 0, else
// ffprobe's. "astats produced no RMS windows" when ffmpeg printed none.
Result<std::pair<double, std::vector<double>>> compute_rms_bins_astats(jobs::FfmpegGate& gate, const std::string& path,
                                                                       std::int64_t requested_bins,
                                                                       std::optional<double> duration_hint);

// The in-process measurement of the first channel.
Result<ChannelRmsDto> compute_channel_rms_bins_decode_sync(const std::string& path, std::int64_t requested_bins);

// ffmpeg's curve; zeros for a file on which ffmpeg finds no window (near silence); the
// in-process measurement when ffmpeg fails otherwise (its error then goes only to the log).
Result<ChannelRmsDto> channel_rms_astats_or_decode(jobs::FfmpegGate& gate, const std::string& path,
                                                   std::int64_t requested_bins, std::optional<double> duration_hint);
}  // namespace analysis
