/*
 * Exercises run_bounded_batch for result order, the limit on parallel works, and stopping after a
 * returned failure or an exception. Counters wraps each body so that a test can compare how many
 * works started, ended and overlapped, whichever threads ran them. The batch hands back one future
 * per work, and the tests read results, errors and never-started entries from those.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/bounded_batch.hpp"
#include "platform/result.hpp"

using namespace std::chrono_literals;

namespace {
// Works that count how many run at once and how many have started and ended.
struct Counters {
    std::atomic<int> running{0}, most{0}, started{0}, ended{0};

    template <class F>
    std::function<Result<int>()> work(F body) {
        // The wrapped work keeps a pointer to its Counters, which must therefore outlive every
        // run.
        return [this, body] {
            ++started;
            int now = ++running;
            // Raises the maximum without a lock. A failed exchange reloads seen, so with now at 3
            // the loop ends as soon as another thread has stored 3 or more.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
            // Holds the work open long enough for others to overlap it; without the pause the
            // maximum might never reach 2.
            std::this_thread::sleep_for(5ms);
            Result<int> r = body();
            --running;
            ++ended;
            return r;
        };
    }
};

const auto failed = [](const Result<int>& r) { return !r; };
}  // namespace

TEST(BoundedBatch, ResultsInListOrderWithinTheBound) {
    platform::Runtime runtime;
    Counters c;
    std::vector<std::function<Result<int>()>> works;
    for (int i = 0; i < 12; ++i) works.push_back(c.work([i]() -> Result<int> { return i * 10; }));
    auto out = platform::run_bounded_batch<Result<int>>(runtime, std::move(works), 3, failed);
    ASSERT_EQ(out.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(*out[i].get(), i * 10);
    EXPECT_LE(c.most.load(), 3);
    EXPECT_GE(c.most.load(), 2) << "the works ran side by side";
    EXPECT_TRUE(platform::run_bounded_batch<Result<int>>(runtime, {}, 3).empty());
}

TEST(BoundedBatch, AFailureStopsTheBatchAndNothingRunsAfterTheAnswer) {
    platform::Runtime runtime;
    Counters c;
    std::vector<std::function<Result<int>()>> works;
    for (int i = 0; i < 40; ++i)
        works.push_back(c.work([i]() -> Result<int> {
            if (i == 5) return fail("chunk 5 failed");
            return i;
        }));
    auto out = platform::run_bounded_batch<Result<int>>(runtime, std::move(works), 4, failed);
    // Taken before the pause below, so that a work starting late would show up as a difference.
    const int started = c.started.load();
    EXPECT_EQ(c.ended.load(), started) << "every started work has ended on return";
    EXPECT_LT(started, 40) << "no work starts after the failure is known";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c.started.load(), started) << "nothing starts after the answer";

    // Every work up to the failure has run, in order; the ones never started are empty.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*out[i].get(), i);
    auto fifth = out[5].get();
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error(), "chunk 5 failed");
    // Works start in list order, so the count is also the index of the first one never started:
    // after 9 starts, entries 9 to 39 hold no future state.
    for (int i = started; i < 40; ++i) EXPECT_FALSE(out[i].valid()) << i;
}

TEST(BoundedBatch, AThrowingWorkStopsTheBatchAndReachesItsEntry) {
    platform::Runtime runtime;
    Counters c;
    std::vector<std::function<Result<int>()>> works;
    for (int i = 0; i < 20; ++i)
        works.push_back(c.work([i]() -> Result<int> {
            if (i == 2) throw std::runtime_error("decoder crashed");
            return i;
        }));
    auto out = platform::run_bounded_batch<Result<int>>(runtime, std::move(works), 2, failed);
    // The exception leaves the wrapper before its ended count is raised, so exactly one start has
    // no matching end.
    EXPECT_EQ(c.ended.load() + 1, c.started.load()) << "the thrower never reached its end";
    EXPECT_LT(c.started.load(), 20);
    EXPECT_THROW(out[2].get(), std::runtime_error);
}
