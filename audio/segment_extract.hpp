#pragma once
// Cutting one span of a recording, all channels mixed or one channel alone, into a mono 48 kHz WAV
// in the temporary folder. Forced alignment cuts its input with it, the activity scan one channel.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace audio {
// "tavik_seg_{start}_{end}_{uuid}.wav" (whole seconds, fraction dropped) in the temporary folder;
// the caller deletes it when done. The path is answered as the system spells it (any bytes). "Invalid range" unless end > start, "ffmpeg extract failed: {}",
// "ffmpeg extract exited with error". Not gated: ffmpeg is started directly.
Result<std::string> extract_audio_segment(const std::string& path, double start_sec, double end_sec,
                                          std::optional<std::int32_t> channel);
}  // namespace audio
