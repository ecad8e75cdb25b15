#pragma once
// The one command through which a golden run has the core run its ffmpeg-based operations.
#include "commands/command.hpp"
#include "golden/ffmpeg_operations.hpp"

namespace golden {
// The decoded arguments of golden_recipe_ffmpeg.
GoldenFfmpegRequest golden_request_from_args(const commands::Args& args);

// Refused outside golden-run mode. The split, the segmenting and the stitched RMS bins run
// detached unless `forceSync` is true: the reply is {cmd, goldenAsync: true, goldenAsyncId} and
// the run's event follows. Every other call runs inside the command and replies the slimmed
// result. No job is ever registered.
Result<commands::Reply> golden_recipe_ffmpeg(const commands::Call& call);
}  // namespace golden
