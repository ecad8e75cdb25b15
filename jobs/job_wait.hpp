#pragma once
// Waiting until a job has ended: the second half of every job-queued audio command.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "jobs/job_manager.hpp"

namespace jobs {
// Time as the wait sees it; tests replace it to run an hour-long wait in no time.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Pauses between two looks at the job, for at most `longest`.
    virtual void pause(const JobManager& manager, std::chrono::milliseconds longest) = 0;
};

// The steady clock; a pause ends early when a job changes, so a reply comes as soon as the job ends.
WaitClock& real_wait_clock();

constexpr std::uint64_t kDefaultWaitTimeoutMs = 3'600'000;

// The job's snapshot once it is done, failed or cancelled (a failed job is a reply, not an error).
// "job not found: {id}", "wait_for_job_result timeout after {ms}ms for {id}".
Result<JobSnapshot> wait_for_job_result(const JobManager& manager, const std::string& job_id,
                                        std::optional<std::uint64_t> timeout_ms, WaitClock& clock = real_wait_clock());
}  // namespace jobs
