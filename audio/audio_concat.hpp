#pragma once
// Joining audio files one after the other into one mono 44.1 kHz MP3.
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct AudioConcatInput {
    std::vector<std::string> paths;
    bool delete_sources = false;  // only after the join has succeeded
    std::optional<std::string> transcript_id;  // the join goes into its "joined" folder
};

// {file_path, file_size}. One input is answered as itself, with nothing run or deleted. The output
// is "merged_{uuid}.mp3" in the transcript's "joined" folder, or "tavik_merged_{uuid}.mp3" in
// "tavik_outputs" of the temporary folder when the join is for no transcript.
Result<platform::json> concatenate_audio_files_impl(jobs::FfmpegGate& gate, const AudioConcatInput& input);
}  // namespace audio
