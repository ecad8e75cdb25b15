#pragma once
// A batch of blocking works run on the runtime's blocking pool with a small bound, for work that
// fans out (one decode per file or chunk) and is joined by the caller in list order.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime.hpp"

namespace platform {
// At most four at once, fewer on a machine with fewer cores.
inline std::size_t default_batch_bound() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Runs `works` at most `bound` at once, starting them in list order, and returns only once every
// started work has ended, so nothing of the batch runs on after the caller has its answer. Once a
// work throws or its result satisfies `stop`, no further work starts. Entry i of the answer holds
// work i's result or exception (ready), or is invalid when work i never started; every work before
// a started one has started too.
template <class R>
std::vector<std::future<R>> run_bounded_batch(Runtime& runtime, std::vector<std::function<R()>> works, std::size_t bound,
                                              std::function<bool(const R&)> stop = {}) {
    struct Shared {
        std::vector<std::function<R()>> works;
        std::vector<std::promise<R>> outcomes;
        std::function<bool(const R&)> stop;
        std::mutex mu;
        std::condition_variable lanes_done;
        std::size_t next = 0;
        std::size_t running_lanes = 0;
        bool stopped = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->works = std::move(works);
    shared->outcomes.resize(shared->works.size());
    shared->stop = std::move(stop);
    const std::size_t lanes = std::min(std::max<std::size_t>(bound, 1), shared->works.size());
    shared->running_lanes = lanes;

    // Each lane takes the next work until none is left or the batch has stopped.
    auto lane = [shared] {
        std::unique_lock lk(shared->mu);
        while (!shared->stopped && shared->next < shared->works.size()) {
            const std::size_t i = shared->next++;
            lk.unlock();
            bool stop_here = false;
            try {
                R result = shared->works[i]();
                stop_here = shared->stop && shared->stop(result);
                shared->outcomes[i].set_value(std::move(result));
            } catch (...) {
                stop_here = true;
                shared->outcomes[i].set_exception(std::current_exception());
            }
            lk.lock();
            if (stop_here) shared->stopped = true;
        }
        if (--shared->running_lanes == 0) shared->lanes_done.notify_all();
    };
    for (std::size_t i = 0; i < lanes; ++i) runtime.spawn_blocking(lane);

    std::unique_lock lk(shared->mu);
    shared->lanes_done.wait(lk, [&] { return shared->running_lanes == 0; });
    std::vector<std::future<R>> answer(shared->works.size());
    for (std::size_t i = 0; i < shared->next; ++i) answer[i] = shared->outcomes[i].get_future();
    return answer;
}
}  // namespace platform
