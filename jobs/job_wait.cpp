/*
 * Blocks a caller until a job has ended or a timeout has passed, by taking a snapshot, checking it
 * and pausing, again and again. Both the time and the pauses come from the WaitClock passed in, so
 * the same loop runs on the steady clock or on one a test moves by hand. An unknown id and a
 * timeout come back as failures.
 */
#include "jobs/job_wait.hpp"

#include <fmt/format.h>

#include "platform/golden_mode.hpp"
#include "platform/log.hpp"

namespace jobs {
using namespace std::chrono;

namespace {
constexpr milliseconds kLookInterval{200};
constexpr seconds kGoldenProgressEvery{30};

class SteadyWaitClock final : public WaitClock {
public:
    steady_clock::time_point now() override { return steady_clock::now(); }
    void pause(const JobManager& manager, milliseconds longest) override { manager.wait_for_change(longest); }
};
}  // namespace

WaitClock& real_wait_clock() {
    static SteadyWaitClock clock;
    return clock;
}

Result<JobSnapshot> wait_for_job_result(const JobManager& manager, const std::string& job_id,
                                        std::optional<std::uint64_t> timeout_ms, WaitClock& clock) {
    const std::uint64_t timeout = timeout_ms.value_or(kDefaultWaitTimeoutMs);
    const auto start = clock.now();
    auto last_progress_log = start;
    for (;;) {
        auto snapshot = manager.get_snapshot(job_id);
        if (!snapshot) return fail(fmt::format("job not found: {}", job_id));
        // Checked before the timeout, so a job that has already ended is returned even when the
        // timeout is 0.
        if (is_finished(snapshot->status)) return std::move(*snapshot);

        const auto now = clock.now();
        const auto elapsed_ms = static_cast<std::uint64_t>(duration_cast<milliseconds>(now - start).count());
        if (platform::is_golden_run() && now - last_progress_log >= kGoldenProgressEvery) {
            platform::log::info(fmt::format("[golden] wait_for_job_result job_id={} status={} elapsed_ms={}", job_id,
                                            status_display_name(snapshot->status),
                                            elapsed_ms));
            // The next line is due 30 s after this one, not at fixed marks counted from the start.
            last_progress_log = now;
        }
        // Strictly greater, so a timeout of 0 still gets one pause and a second look: the first
        // look sees 0 > 0, which is false.
        if (elapsed_ms > timeout)
            return fail(fmt::format("wait_for_job_result timeout after {}ms for {}", timeout, job_id));
        clock.pause(manager, kLookInterval);
    }
}
}  // namespace jobs
