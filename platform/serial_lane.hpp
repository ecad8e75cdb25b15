#pragma once
// Work run one item at a time, in the order it was posted, off the poster's thread (on the
// runtime's blocking pool): work whose effects must keep their order (the store's writes, the
// keyring's requests), each of which may wait for seconds (another process's write lock, the
// person at an unlock prompt) without holding the thread that posts it.
//
// Failures. An item that throws is answered through its own `failed` with the exception's text, and
// the lane goes on with the next item; a `failed` that throws as well is logged and dropped. No item
// stops the lane, and no item is skipped for an earlier one's failure.
//
// Deadlines and cancel. An item's deadline runs from the moment it starts, never while it waits
// behind others (an item queued behind an unlock prompt is not failed for the prompt's time); the
// item moves it while it runs (`LaneItem::allow`, `LaneItem::extend`). Whoever waits for the item
// (`LaneItem::wait`) gives up once the deadline passes and cancels it: the item's cancel hooks run on
// the waiter's thread, and the item should return soon after. Items nobody waits for (the store's
// writes) have no deadline.
//
// Ordering with readers. Items are numbered from 1 in posting order; `after(n, fn)` runs `fn` on the
// blocking pool once item n and every item before it have finished (at once when they have).
//
// Lifetime. The lane must outlive every item posted to it: its owners (the dispatcher, the keyring)
// live as long as the process.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime.hpp"

namespace platform {
// One posted item, shared by the lane, the work it runs and whoever waits for it.
class LaneItem {
public:
    using Clock = std::chrono::steady_clock;

    // The deadline becomes `limit` from now (shorter or longer than before).
    void allow(std::chrono::milliseconds limit);
    // The deadline becomes `limit` from now unless it is already later.
    void extend(std::chrono::milliseconds limit);
    // Runs `hook` once the item is cancelled (at once when it already is).
    void on_cancel(std::function<void()> hook);
    bool cancelled() const;
    // Waits until the item has finished: true. False when its deadline passed first; the item is
    // then cancelled.
    bool wait();

private:
    friend class SerialLane;
    explicit LaneItem(std::chrono::milliseconds first_limit) : first_limit_(first_limit) {}
    void start();
    void finish();
    void cancel();

    mutable std::mutex mu_;
    std::condition_variable changed_;
    const std::chrono::milliseconds first_limit_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool started_ = false, finished_ = false, cancelled_ = false;
    std::vector<std::function<void()>> cancel_hooks_;
};

class SerialLane {
public:
    using Work = std::function<void(LaneItem&)>;
    // Told the text of an exception the work threw.
    using Failed = std::function<void(const std::string& what)>;
    static constexpr std::chrono::milliseconds kNoDeadline = std::chrono::milliseconds::max();

    explicit SerialLane(Runtime& runtime) : runtime_(runtime) {}
    SerialLane(const SerialLane&) = delete;
    SerialLane& operator=(const SerialLane&) = delete;

    struct Posted {
        std::uint64_t number;
        std::shared_ptr<LaneItem> item;
    };
    // Runs `work` after everything posted before it; returns at once. `limit` is the item's first
    // deadline, counted from its start.
    Posted post(Work work, Failed failed, std::chrono::milliseconds limit = kNoDeadline);
    // Runs `fn` on the blocking pool once item `number` and all before it have finished.
    void after(std::uint64_t number, std::function<void()> fn);
    // The number of the last item finished (0: none).
    std::uint64_t finished() const;

private:
    struct Entry {
        Work work;
        Failed failed;
        std::shared_ptr<LaneItem> item;
    };
    void drain();
    void run(Entry& entry);

    Runtime& runtime_;
    mutable std::mutex mu_;
    std::deque<Entry> queue_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> waiting_;
    std::uint64_t posted_ = 0, finished_ = 0;
    bool draining_ = false;
};
}  // namespace platform
