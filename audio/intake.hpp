#pragma once
// The start of every import: recordings become a new transcript row in state "AUDIO_ONLY", every
// recording optionally copied into the transcript's own folder (the copies of a hearing of several
// listed in its notes), and the background jobs that probe the first, draw its waveform and scan it
// for speech (or split a TRM recording into its channels) queued without waiting for them. Only the
// first file is processed; the recipe that follows joins multi-file imports itself.
#include <string>

#include "store/audio_intake.hpp"
#include "platform/app.hpp"
#include "platform/result.hpp"

namespace audio {
// The new transcript's id. A failure after the row was written marks the row failed with the same
// text, so it does not linger as an import that never started.
Result<std::string> process_audio_files(platform::App& app, const store::AudioProcessingRequest& request);

// The library copy: the recording copied (on the blocking pool) into the folder "source" of the
// transcript's working directory, under its own name or the first free numbered one; answers the
// copy's path as text.
Result<std::string> copy_into_library(platform::App& app, const std::string& transcript_id, const std::string& source);
}  // namespace audio
