#pragma once
// A channel split made a transcript's playback: its channel_files JSON, its duration and its
// file_url (the mix), followed by the background peaks and activity jobs that the editor needs.
#include <string>
#include <vector>

#include "jobs/job_manager.hpp"
#include "platform/app.hpp"
#include "platform/json.hpp"

namespace audio {
// The channel_files object, keys in this order: allMixPath, channelAnalysis, channelCount,
// channelLayout, channelPaths, channelWavPaths, duration, primaryChannel, totalDurationSec. Keys
// of the split record that are missing or ill-typed take their defaults ("", null, 0, [], 1).
platform::ordered_json channel_files_from_split(const platform::json& split);

// Replaces the row's channel_files, stores a positive duration (silently), queues the channel
// peaks, points file_url at the mix and queues the mix peaks and the activity scan. Golden runs
// queue nothing. Stops at the first store failure, with the store's text; a row that is not there
// is one: "Transcript not found: {id}".
Status persist_trm_split_for_transcript(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                        const platform::json& split);

// The same for a mix and channel files made elsewhere (several TRM recordings joined).
Status persist_trm_playback_for_transcript(platform::App& app, jobs::JobManager& manager,
                                           const std::string& transcript_id, const std::string& all_mix_path,
                                           const std::vector<std::string>& channel_paths, double duration);
}  // namespace audio
