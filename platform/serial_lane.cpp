/*
 * Queues posted items and runs them one by one on the runtime's blocking pool. Posting to a lane
 * with no drain under way starts one, which takes entries from the front until the queue is empty.
 * Each item has its own mutex and condition variable, through which its start, finish and deadline
 * changes reach whoever waits for it. The lane's mutex guards the queue and the counters, and is
 * not held while work or callbacks run.
 */
#include "platform/serial_lane.hpp"

#include <exception>

#include "platform/log_tags.hpp"

namespace platform {
namespace {
// `limit` from now; the lane's "no deadline" stays the farthest time there is.
LaneItem::Clock::time_point from_now(std::chrono::milliseconds limit) {
    // Adding the largest millisecond count to the current time would overflow.
    if (limit == SerialLane::kNoDeadline) return LaneItem::Clock::time_point::max();
    return LaneItem::Clock::now() + limit;
}

// What a thrown value says about itself.
std::string thrown_text(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

void LaneItem::allow(std::chrono::milliseconds limit) {
    std::lock_guard lock(mu_);
    deadline_ = from_now(limit);
    changed_.notify_all();
}

void LaneItem::extend(std::chrono::milliseconds limit) {
    std::lock_guard lock(mu_);
    // With 120 s still left, an extension of 3 s changes nothing; with 1 s left, it makes that 3
    // s.
    deadline_ = std::max(deadline_, from_now(limit));
    changed_.notify_all();
}

void LaneItem::on_cancel(std::function<void()> hook) {
    std::unique_lock lock(mu_);
    if (!cancelled_) {
        cancel_hooks_.push_back(std::move(hook));
        return;
    }
    // The hook runs unlocked, so it may call back into the item, whose mutex is not recursive.
    lock.unlock();
    hook();
}

bool LaneItem::cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
}

bool LaneItem::wait() {
    std::unique_lock lock(mu_);
    for (;;) {
        if (finished_) return true;
        // The deadline counts only after start(), so a queued item is waited for without a
        // timeout.
        if (!started_) {
            changed_.wait(lock);
            continue;
        }
        if (Clock::now() >= deadline_) break;
        changed_.wait_until(lock, deadline_);
    }
    lock.unlock();
    // The item may finish just before this; the hooks still run and the answer stays false.
    cancel();
    return false;
}

void LaneItem::start() {
    std::lock_guard lock(mu_);
    started_ = true;
    deadline_ = from_now(first_limit_);
    changed_.notify_all();
}

void LaneItem::finish() {
    std::lock_guard lock(mu_);
    finished_ = true;
    changed_.notify_all();
}

void LaneItem::cancel() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(mu_);
        if (cancelled_) return;
        cancelled_ = true;
        // Taking the hooks under the lock that sets the flag means each runs once, here or in
        // on_cancel().
        hooks.swap(cancel_hooks_);
    }
    for (auto& hook : hooks) hook();
}

SerialLane::Posted SerialLane::post(Work work, Failed failed, std::chrono::milliseconds limit) {
    std::shared_ptr<LaneItem> item(new LaneItem(limit));
    std::lock_guard lock(mu_);
    queue_.push_back({std::move(work), std::move(failed), item});
    const std::uint64_t number = ++posted_;
    // The flag changes under the same lock as the queue, so two drains never overlap and no entry
    // is left behind.
    if (!draining_) {
        draining_ = true;
        runtime_.spawn_blocking([this] { drain(); });
    }
    return {number, std::move(item)};
}

void SerialLane::after(std::uint64_t number, std::function<void()> fn) {
    {
        std::lock_guard lock(mu_);
        if (number > finished_) {
            waiting_.emplace_back(number, std::move(fn));
            return;
        }
    }
    runtime_.spawn_blocking(std::move(fn));
}

std::uint64_t SerialLane::finished() const {
    std::lock_guard lock(mu_);
    return finished_;
}

void SerialLane::drain() {
    for (;;) {
        Entry next;
        {
            std::lock_guard lock(mu_);
            if (queue_.empty()) {
                draining_ = false;
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        run(next);
        std::vector<std::function<void()>> released;
        {
            std::lock_guard lock(mu_);
            // Items run in posting order, so this count is also the last finished item's number:
            // going from 4 to 5 releases callbacks waiting for 5, not 6. A waiter can wake before
            // this step, as run() has already marked the item finished.
            ++finished_;
            std::erase_if(waiting_, [&](auto& w) {
                if (w.first > finished_) return false;
                released.push_back(std::move(w.second));
                return true;
            });
        }
        for (auto& fn : released) runtime_.spawn_blocking(std::move(fn));
    }
}

void SerialLane::run(Entry& entry) {
    entry.item->start();
    try {
        entry.work(*entry.item);
    } catch (...) {
        const std::string what = thrown_text(std::current_exception());
        try {
            entry.failed(what);
        } catch (...) {
            log::error(log::tags::kLane, "the answer to a failed item failed as well: " + what + "; then " +
                                             thrown_text(std::current_exception()));
        }
    }
    // Reached after a throw too; otherwise a waiter without a deadline would block forever.
    entry.item->finish();
}
}  // namespace platform
