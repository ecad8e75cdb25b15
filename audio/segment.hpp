#pragma once
// Cutting one recording into consecutive MP3 chunks of a fixed length.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct SegmentInput {
    std::string path;
    std::optional<std::uint32_t> segment_seconds;  // 600 when absent; 0 is refused
    std::optional<std::string> transcript_id;      // chunks under its "chunks" folder
};

inline constexpr std::uint32_t kDefaultSegmentSeconds = 600;

// {dir, durationMs, durationSec, files, segmentMode ("reencode"), segmentSeconds}. One decode cut
// at exact samples: chunk k starts at k × segmentSeconds of the decoded input, and the chunks
// together are as long as it (a last piece under 50 ms stays with the chunk before); durationSec
// is that measured length of the input. "ffmpeg segment exited
// with error", or the length measurement's failure.
Result<platform::json> segment_audio_file_impl(jobs::FfmpegGate& gate, const SegmentInput& input);

// The chunk_*.mp3 files of a folder in audio order (by their number: chunk_1000.mp3 after
// chunk_999.mp3). "Failed to read chunk dir: {}".
Result<std::vector<std::string>> collect_segment_chunk_files(const std::string& dir);
}  // namespace audio
