#pragma once
// Test doubles for the diagnostics writers: a clock that moves only when told, a start signal
// that holds the writer, and a recorder that lets a test wait for what the writer did.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/log_writer.hpp"

namespace writer_support {
// Moves only when told. It counts its reads, so a test can wait until the writer has taken the
// time after a flush (its new last-flush time) before moving the clock on.
class ManualClock {
public:
    core::SteadyTime now() {
        std::lock_guard lk(mu_);
        ++reads_;
        cv_.notify_all();
        return core::SteadyTime{} + std::chrono::milliseconds(ms_);
    }
    void advance(int ms) {
        std::lock_guard lk(mu_);
        ms_ += ms;
    }
    long reads() {
        std::lock_guard lk(mu_);
        return reads_;
    }
    bool wait_reads_beyond(long n) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return reads_ > n; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    long long ms_ = 1'000'000;
    long reads_ = 0;
};

// Collects values under a lock; wait_for returns once the predicate holds (or after 5 s).
template <class T>
class Recorder {
public:
    void add(T v) {
        {
            std::lock_guard lk(mu_);
            items_.push_back(std::move(v));
        }
        cv_.notify_all();
    }
    bool wait_for(const std::function<bool(const std::vector<T>&)>& pred) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return pred(items_); });
    }
    std::vector<T> items() const {
        std::lock_guard lk(mu_);
        return items_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<T> items_;
};

// Writer options wired to a manual clock, a warning recorder and a held start.
struct HeldWriter {
    ManualClock clock;
    Recorder<std::string> warnings;
    std::promise<void> release;

    core::WriterOptions options() {
        core::WriterOptions o;
        o.now = [this] { return clock.now(); };
        o.warn = [this](const std::string& m) { warnings.add(m); };
        o.start = release.get_future().share();
        return o;
    }
    void start() { release.set_value(); }
};

// What a held writer flushed, one summary per flush.
template <class T>
struct Flushes {
    Recorder<T> seen;
    long clock_reads_at_last = 0;

    // Called from the writer's flush.
    void record(ManualClock& clock, T summary) {
        clock_reads_at_last = clock.reads();
        seen.add(std::move(summary));
    }
    // Waits for the n-th flush and for the writer to have taken the time after it.
    bool wait(ManualClock& clock, size_t n) {
        return seen.wait_for([n](auto& f) { return f.size() == n; }) && clock.wait_reads_beyond(clock_reads_at_last);
    }
    std::vector<T> items() const { return seen.items(); }
};
}  // namespace writer_support
