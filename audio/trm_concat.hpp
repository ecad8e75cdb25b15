#pragma once
// Joining the TRM files of one hearing into one recording, and the check whether they can be
// joined without re-encoding.
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct TrmConcatInput {
    std::vector<std::string> paths;          // in the order of the audio in the result
    std::optional<std::string> transcript_id;  // blanks only count as none
};

// One input is answered as itself ("passthrough"). Two or more are joined by stream copy into a
// ".trm" (MP4) file, or else decoded into a four-channel 44.1 kHz FLAC file; the output lies in the
// transcript's "joined" folder or in "tavik_outputs" of the temporary folder. Reply: file_path,
// file_size, concatMode, inputCount, durationMs.
Result<platform::json> concatenate_trm_files_impl(jobs::FfmpegGate& gate, const TrmConcatInput& input);

// {compatible, reason, signatures}: whether every file has the signature of the first.
Result<platform::json> check_trm_concat_compatible(const std::vector<std::string>& paths);
}  // namespace audio
