#pragma once
// The asynchronous runtime: plain threads and condition variables. `spawn` runs tasks (commands,
// jobs, servers); `spawn_blocking` runs blocking work on a separate pool. Both pools grow when every
// worker is busy, so a task that waits on another task can never starve the pool.
#include <functional>
#include <future>
#include <memory>

#include "platform/child_scope.hpp"

namespace platform {
class ThreadPool;

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> work);
    // Waits until the blocking pool has no queued and no running work (tasks of `spawn` are not
    // waited for: servers among them run for the life of the process).
    void wait_for_blocking_work();

    // Runs `fn` on the blocking pool and returns its future (exceptions travel through it). The
    // caller's ChildScope goes with it: the children it starts belong to the caller's work.
    template <class F>
    auto run_blocking(F fn) -> std::future<decltype(fn())> {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto fut = task->get_future();
        spawn_blocking([task, scope = ChildScope::current()] {
            ChildScope::Binding bound(scope);
            (*task)();
        });
        return fut;
    }

private:
    std::unique_ptr<ThreadPool> tasks_;
    std::unique_ptr<ThreadPool> blocking_;
};
}  // namespace platform
