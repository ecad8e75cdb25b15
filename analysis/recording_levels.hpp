#pragma once
// The speaker levels of a recording, read from its own channels: the recording's files decoded
// once, in order, each channel's speech-band level above its own floor in equal bins, all curves
// under one common gain. The split's channel files are cleaned for listening (each channel
// normalised on its own within a second), which erases the differences between microphones that
// tell who is speaking; these curves keep them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/stitched_rms.hpp"

namespace analysis {
// `paths`: the recording's files in playing order (several for a hearing recorded in parts); the
// channel count is the largest among them. Stored as the transcript's channel_volume_data when a
// non-blank id is given. "No recording files for channel levels" for an empty list; a file that
// cannot be decoded fails with the decoder's text.
Result<AllChannelRms> recording_channel_levels_impl(const std::vector<std::string>& paths,
                                                    std::optional<std::int64_t> requested_bins,
                                                    std::optional<double> total_duration,
                                                    const std::optional<std::string>& transcript_id);
}  // namespace analysis
