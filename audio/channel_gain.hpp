#pragma once
// Reworking the channels of a recording with gains, one ungated ffmpeg run each, into an MP3 in
// the temporary folder that the caller then owns.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace audio {
// One channel (0 = first) times `gain` as a mono 48 kHz MP3 "tavik_ch{c}_gain_{g:.2}_{uuid}.mp3".
// "channel_index must be >= 0", "gain must be in (0, 10]", "ffmpeg export_channel_with_gain
// failed: {}", "ffmpeg export exited with error".
Result<std::string> export_channel_with_gain(const std::string& path, std::int32_t channel_index, double gain);

// Every channel i times boosts[i], mixed into "tavik_outputs/{stem}_boosted_{unix s}.mp3" (with
// "_1", "_2", ... before ".mp3" when another remix holds that name).
// "boosts array must not be empty", "boost for channel {} must be in [0, 10], got {}", "ffmpeg
// remix_with_channel_boosts failed: {}", "ffmpeg remix exited with error".
Result<std::string> remix_with_channel_boosts(const std::string& path, const std::vector<double>& boosts);

// The file's stem with every character that is not alphanumeric or "-" replaced by "_"; "audio"
// when there is none.
std::string boosted_output_stem(const std::string& path);
// "[ch0]..[out]": each channel panned out and scaled, then mixed over the longest input.
std::string boost_filter_graph(const std::vector<double>& boosts);
}  // namespace audio
