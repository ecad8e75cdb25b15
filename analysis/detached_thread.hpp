#pragma once
// Work on a thread of its own whose outcome arrives through a future. The thread is detached: a
// caller that stops waiting (on the first failure of several) leaves the rest to finish alone and
// their results are dropped. An exception inside the work reaches the future; a thread that cannot
// be started throws at once.
#include <future>
#include <thread>
#include <utility>

namespace analysis {
template <class F>
auto start_detached(F work) -> std::future<decltype(work())> {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto outcome = task.get_future();
    std::thread(std::move(task)).detach();
    return outcome;
}
}  // namespace analysis
