#pragma once
// Facts read from ffprobe's JSON description of a file (ffprobe_audio), tolerant of missing or
// ill-typed entries.
#include "platform/json.hpp"

namespace audio {
// The first stream whose codec_type is "audio", or nullptr.
const platform::json* first_audio_stream(const platform::json& probe);
// The container's duration in seconds, given as a number or as decimal text; 0 when missing,
// not a number or not finite.
double probed_duration(const platform::json& probe);
}  // namespace audio
