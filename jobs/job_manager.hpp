#pragma once
// The job registry: background work with ids, owners, kinds and states, at most a fixed number
// running at once. Every change of a job is emitted to the interface as "tavik:job:progress" with
// the job's whole snapshot, always after the registry lock is released. Cancelling: a pending job
// never runs; a running job's child processes are ended (platform::ChildScope), so that they free
// their ffmpeg permits at once, and its work goes on to its end with its outcome dropped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace jobs {
using platform::json;

enum class JobKind { AudioPrep, Peaks, ChannelSplit, Ffprobe, LibraryCopy, RecipeStep, WhisperxPrediction, ActivityScan };
enum class JobStatus { Pending, Running, Done, Failed, Cancelled };

std::string_view kind_wire_name(JobKind kind);
std::string_view status_wire_name(JobStatus status);
// "Pending", "Running", ...: the form used in log lines.
std::string_view status_display_name(JobStatus status);
bool is_finished(JobStatus status);

struct JobSnapshot {
    std::string id;
    std::string transcript_id;  // the owner: a transcript id or a word such as "recipe"
    JobKind kind = JobKind::RecipeStep;
    JobStatus status = JobStatus::Pending;
    float pct = 0;
    json payload = json::object();
    std::int64_t queued_at = 0;  // Unix milliseconds
    std::optional<std::int64_t> started_at;
    std::optional<std::int64_t> ended_at;
};

// The record in its declared field order: id, transcriptId, kind, status, pct, payload, queuedAt,
// startedAt, endedAt.
platform::ordered_json snapshot_to_json(const JobSnapshot& snapshot);

// Merges a job's result into its payload: null changes nothing; two objects merge key by key (the
// value's keys win, nested objects are replaced whole); anything else replaces the payload.
void merge_payload_into(json& payload, const json& value);

struct JobRegistry;

// What a job's work receives: it changes only its own job, and each call emits one event. The
// calls do not look at the status, so a cancelled job's work still moves its stage and logs.
class JobHandle {
public:
    JobHandle(std::string id, std::shared_ptr<JobRegistry> registry);
    const std::string& id() const { return id_; }

    void set_stage(std::string_view stage, float pct);  // pct clamped to 0..100
    void append_log(std::string line);
    void set_result(json value);
    void set_error(std::string message);  // the status is left to the end of the work

private:
    std::string id_;
    std::shared_ptr<JobRegistry> registry_;
};

// The work of a job: its result, or an error text that fails the job.
using JobWork = std::function<Result<json>(JobHandle&)>;

class JobManager {
public:
    static constexpr const char* kStateName = "JobManager";
    static constexpr unsigned kRunningJobs = 4;  // jobs running at once in the application

    // `permits` of 0 counts as 1. Events go out through `app`, which must outlive every job.
    JobManager(platform::App& app, unsigned permits);

    // Registers a pending job with id "job_" + UUID v4 and payload {}, emits it, queues its work.
    std::string spawn(std::string owner, JobKind kind, JobWork work);
    std::string spawn_with_id(std::string id, std::string owner, JobKind kind, json payload, JobWork work);
    // Registers a job that is already done with `result` as its payload; runs nothing.
    std::string spawn_precompleted(std::string owner, JobKind kind, json result);

    // Stores a snapshot; first prunes the owner's finished jobs down to the 80 most recent.
    void insert_snapshot(JobSnapshot snapshot);
    std::optional<JobSnapshot> get_snapshot(std::string_view id) const;
    // Every job of that owner, of any status, in no defined order.
    std::vector<JobSnapshot> list_for_transcript(std::string_view owner) const;
    // "job not found: {id}", "job already finished". Ends the children of a running job's work.
    Status cancel(std::string_view id);

    // Returns when any job changes, or after `longest`, whichever comes first.
    void wait_for_change(std::chrono::milliseconds longest) const;
    // Waits until no job task is under way (each has emitted its last event); false after `longest`.
    bool wait_until_idle(std::chrono::milliseconds longest) const;

private:
    std::shared_ptr<JobRegistry> registry_;
};
}  // namespace jobs
