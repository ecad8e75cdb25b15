#pragma once
// Work run one item at a time, in the order it was posted, on the runtime's blocking pool: work
// whose effects must keep their order (the store's writes), each of which may wait for seconds
// (another process's write lock), without holding the thread that posts it.
#include <deque>
#include <functional>
#include <mutex>

#include "platform/runtime.hpp"

namespace platform {
class SerialLane {
public:
    explicit SerialLane(Runtime& runtime) : runtime_(runtime) {}
    SerialLane(const SerialLane&) = delete;
    SerialLane& operator=(const SerialLane&) = delete;

    // Runs `work` after everything posted before it; returns at once.
    void post(std::function<void()> work) {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(work));
        if (draining_) return;
        draining_ = true;
        runtime_.spawn_blocking([this] { drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mu_);
                if (queue_.empty()) {
                    draining_ = false;
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
        }
    }

    Runtime& runtime_;
    std::mutex mu_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
};
}  // namespace platform
