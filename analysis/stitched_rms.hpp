#pragma once
// Level curves over a recording cut into chunk files: every chunk measured on its own, given a
// share of the bins in proportion to its duration, and the shares joined into one curve; the
// channel's whole file is measured instead when the chunks cannot be. The all-channel form does
// this for every channel and can store the curves as the transcript's channel_volume_data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/channel_rms.hpp"

namespace analysis {
// Exactly `bins` values spanning the series evenly: each output is the RMS of the part of the
// series it covers (values weighted by their overlap), so a curve keeps its length in time.
std::vector<double> fit_rms_series_to_bins(const std::vector<double>& series, std::size_t bins);

Result<ChannelRmsDto> stitched_channel_rms_bins_impl(jobs::FfmpegGate& gate, const std::vector<std::string>& chunk_paths,
                                                     std::optional<std::int64_t> requested_bins,
                                                     std::optional<double> total_duration,
                                                     const std::optional<std::string>& fallback_path);

struct AllChannelRms {
    bool persisted = false;
    std::uint32_t channel_count = 0;
    double duration_sec = 0;
    std::vector<ChannelRmsDto> channels;  // left out of the reply when persisted
};
// {persisted, channelCount, durationSec[, channels]}.
platform::ordered_json all_channel_rms_json(const AllChannelRms& reply);

// [{"ch":0,"rms":[...]},...] compact, numbers in their shortest double form.
std::string channel_volume_data_json(const std::vector<ChannelRmsDto>& curves);

Result<AllChannelRms> compute_all_stitched_channel_rms_bins_impl(
    jobs::FfmpegGate& gate, const std::vector<std::vector<std::string>>& channel_chunk_paths,
    const std::vector<std::string>& channel_fallback_paths, std::optional<std::int64_t> requested_bins,
    std::optional<double> total_duration, const std::optional<std::string>& transcript_id);
}  // namespace analysis
