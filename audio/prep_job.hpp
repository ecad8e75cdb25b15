#pragma once
// The audio-preparation job: the recordings of an import become one MP3 (TRM and M4A files are
// converted, others taken as they are, two or more joined), with stages and log lines that the
// interface polls.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"
#include "platform/json.hpp"

namespace audio {
// {"error": null, "logs": [], "result": null, "stage": "queued"}
platform::json init_audio_prep_payload();

// The poller's view: jobId, kind, status ("running", "completed" or "failed"), stage,
// progressPercent, logs, result, error, queuedAt, startedAt, endedAt.
platform::json job_snapshot_to_audio_prep_client_json(const jobs::JobSnapshot& snapshot);

struct AudioPrepInput {
    std::vector<std::string> paths;
    std::optional<std::string> transcript_id;
};

// Registers the job ("prep_" + UUID v4) and answers {"jobId"} at once. "No files provided".
Result<platform::json> start_audio_prep_job(jobs::JobManager& manager, std::shared_ptr<jobs::FfmpegGate> gate,
                                            AudioPrepInput input);

// "audio prep job not found: {id}" also for a job of another kind.
Result<platform::json> get_audio_prep_job(const jobs::JobManager& manager, const std::string& job_id);
}  // namespace audio
