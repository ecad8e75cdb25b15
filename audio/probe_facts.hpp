#pragma once
// Facts read from ffprobe's JSON description of a file (ffprobe_audio), tolerant of missing or
// ill-typed entries.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace audio {
// The first stream whose codec_type is "audio", or nullptr.
const platform::json* first_audio_stream(const platform::json& probe);
// The container's duration in seconds, given as a number or as decimal text; 0 when missing,
// not a number or not finite.
double probed_duration(const platform::json& probe);

// The most channels the audio operations take from a recording: they build one filter chain and
// one file per channel, and ffmpeg's own channel layouts end at 64.
inline constexpr std::int64_t kMaxChannels = 64;
// The stream's `channels` when it is a whole number within the signed 64-bit range, else nullopt;
// counts below the signed 32-bit range read as its lowest value.
// A count above kMaxChannels fails: "{path} reports {n} channels; at most 64 can be handled".
Result<std::optional<std::int64_t>> probed_channels(const platform::json& stream, const std::string& path);
}  // namespace audio
