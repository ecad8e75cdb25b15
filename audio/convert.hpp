#pragma once
// Conversion of one recording (TRM, M4A, anything ffmpeg reads) to a mono 44.1 kHz MP3 with a
// quarter-second fade at each end.
#include <optional>
#include <string>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct ConvertInput {
    std::string path;
    std::optional<std::string> transcript_id;  // output into its "converted" folder
};

// {file_path, file_size, metadata: {channels, codec, duration, original_file_size, sample_rate}},
// the metadata being ffprobe's facts of the source.
Result<platform::json> convert_trm_to_mp3_impl(jobs::FfmpegGate& gate, const ConvertInput& input);
}  // namespace audio
