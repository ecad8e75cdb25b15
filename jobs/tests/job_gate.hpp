#pragma once
// Work for test jobs that holds until the test opens the gate.
#include <atomic>
#include <future>
#include <mutex>

#include "jobs/job_manager.hpp"

namespace jobs_testing {
class Gate {
public:
    jobs::JobWork work(jobs::json result = jobs::json::object()) {
        return [this, result](jobs::JobHandle&) -> Result<jobs::json> {
            ++started;
            opened_.wait();
            return result;
        };
    }
    void open() {
        std::call_once(once_, [&] { open_.set_value(); });
    }
    std::atomic<int> started = 0;

private:
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    std::once_flag once_;
};
}  // namespace jobs_testing
