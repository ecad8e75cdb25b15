#pragma once
// A TRM transcript plays from the files of its channel split, which live in working folders and
// can vanish. The repair tells whether they are gone and rebuilds them from the TRM recording.
#include <optional>
#include <string>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"
#include "platform/app.hpp"
#include "platform/json.hpp"
#include "store/transcript.hpp"

namespace audio {
// The row's source_file_path, trimmed, when it ends in ".trm" in any letter case and exists.
std::optional<std::string> trm_source_path_for_repair(const store::Transcript& row);

// True for a transcript from a TRM recording whose file_url, mix or any channel file is missing or
// unrecorded; never for one that did not come from a TRM recording.
bool trm_playback_needs_regen(const store::Transcript& row);

// {message, repaired}: re-splits the recording into the transcript's trm_split folder and records
// the result when the playback files are gone or one of them probes shorter than the recording.
// A hearing of several recordings (listed in the notes' "trmSegmentManifest") is joined again
// first. A rebuild shorter than the recorded playback is refused and changes nothing. "Transcript
// not found" for an unknown id.
Result<platform::ordered_json> ensure_trm_playback_assets(platform::App& app, jobs::FfmpegGate& gate,
                                                          jobs::JobManager& manager, const std::string& transcript_id);
}  // namespace audio
