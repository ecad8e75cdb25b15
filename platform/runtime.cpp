#include "platform/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {
// A cached pool: idle workers pick up queued work; when none is idle a new worker starts. Workers
// that stay idle for a while exit. Threads are detached, so the pool never blocks process exit.
class ThreadPool {
public:
    void submit(std::function<void()> fn) {
        std::unique_lock lk(mu_);
        queue_.push_back(std::move(fn));
        // Idle workers that were woken but have not yet taken their item still count as idle: only
        // when they are at least as many as the queued items is no new worker needed.
        if (static_cast<std::size_t>(idle_) >= queue_.size()) {
            cv_.notify_one();
            return;
        }
        ++workers_;
        lk.unlock();
        std::thread([this] { work(); }).detach();
    }

    void wait_until_idle() {
        std::unique_lock lk(mu_);
        idle_cv_.wait(lk, [this] { return queue_.empty() && idle_ == workers_; });
    }

private:
    void work() {
        std::unique_lock lk(mu_);
        for (;;) {
            if (queue_.empty()) {
                ++idle_;
                idle_cv_.notify_all();
                bool got = cv_.wait_for(lk, std::chrono::seconds(30), [this] { return !queue_.empty(); });
                --idle_;
                if (!got) {
                    --workers_;
                    return;
                }
            }
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lk.unlock();
            fn();
            lk.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable idle_cv_;  // a worker went idle
    std::deque<std::function<void()>> queue_;
    int idle_ = 0;
    int workers_ = 0;
};

Runtime::Runtime() : tasks_(std::make_unique<ThreadPool>()), blocking_(std::make_unique<ThreadPool>()) {}
// The pools live as long as the process: detached workers may still reference them at exit.
Runtime::~Runtime() {
    (void)tasks_.release();
    (void)blocking_.release();
}
void Runtime::spawn(std::function<void()> task) { tasks_->submit(std::move(task)); }
void Runtime::spawn_blocking(std::function<void()> work) { blocking_->submit(std::move(work)); }
void Runtime::wait_for_blocking_work() { blocking_->wait_until_idle(); }
}  // namespace platform
