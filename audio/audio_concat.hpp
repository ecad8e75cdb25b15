#pragma once
// Joining audio files one after the other into one mono 44.1 kHz MP3.
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct AudioConcatInput {
    std::vector<std::string> paths;
    bool delete_sources = false;  // only after the join has succeeded
};

// {file_path, file_size}. One input is answered as itself, with nothing run or deleted.
Result<platform::json> concatenate_audio_files_impl(jobs::FfmpegGate& gate, const AudioConcatInput& input);
}  // namespace audio
