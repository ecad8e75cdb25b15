#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/serial_lane.hpp"

using namespace std::chrono_literals;
using platform::LaneItem;
using platform::SerialLane;

namespace {
// Items that record their order; `failed` records what the lane answered for a throw.
struct Record {
    std::mutex mu;
    std::vector<std::string> seen;
    void add(std::string s) {
        std::lock_guard lock(mu);
        seen.push_back(std::move(s));
    }
};
}  // namespace

TEST(SerialLane, AnItemThatThrowsIsAnsweredAndTheNextStillRuns) {
    platform::Runtime runtime;
    SerialLane lane(runtime);
    Record r;
    std::promise<void> last;
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"a", [] {}},
        {"b", [] { throw std::runtime_error("disk gone"); }},       // a standard exception: its text
        {"c", [] { throw 42; }},                                      // anything else is still answered
        {"d", [] {}},                                                 // the lane goes on after each
    };
    for (const Case& c : cases) {
        lane.post([&r, c](LaneItem&) { c.body(); r.add(std::string("ran ") + c.name); },
                  [&r, c](const std::string& what) { r.add(std::string(c.name) + " failed: " + what); });
    }
    // A failure whose answer throws too is dropped, and still does not stop the lane.
    lane.post([](LaneItem&) { throw std::runtime_error("first"); }, [](const std::string&) { throw std::runtime_error("second"); });
    lane.post([&](LaneItem&) { last.set_value(); }, [](const std::string&) {});
    last.get_future().get();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"ran a", "b failed: disk gone", "c failed: unknown exception", "ran d"}));
}

TEST(SerialLane, AfterRunsOnceEveryEarlierItemHasFinished) {
    platform::Runtime runtime;
    SerialLane lane(runtime);
    std::promise<void> release;
    auto gate = release.get_future().share();
    Record r;
    auto first = lane.post([gate](LaneItem&) { gate.wait(); }, [](const std::string&) {});
    auto second = lane.post([&r](LaneItem&) { r.add("second"); }, [](const std::string&) {});
    std::promise<void> read;
    lane.after(second.number, [&] { r.add("read"); read.set_value(); });
    EXPECT_EQ(lane.finished(), 0u);  // the first item holds the lane
    release.set_value();
    read.get_future().get();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"second", "read"}));
    // Once the items have finished, `after` runs at once.
    std::promise<void> late;
    lane.after(first.number, [&] { late.set_value(); });
    late.get_future().get();
}

// A waiter gives up at the item's deadline and cancels it; the deadline runs from the item's start,
// so an item queued behind a long one is not failed for its wait.
TEST(SerialLane, DeadlinesRunFromTheItemsStartAndCancelIt) {
    platform::Runtime runtime;
    SerialLane lane(runtime);
    std::promise<void> cancelled;
    auto blocker = lane.post([&](LaneItem& item) {
        item.on_cancel([&] { cancelled.set_value(); });
        cancelled.get_future().wait();
    }, [](const std::string&) {}, 1000ms);
    auto queued = lane.post([](LaneItem&) {}, [](const std::string&) {}, 300ms);
    auto queued_waits = std::async(std::launch::async, [&] { return queued.item->wait(); });
    // The blocker holds the lane past the queued item's allowance until its own deadline cancels it.
    EXPECT_FALSE(blocker.item->wait());
    EXPECT_TRUE(blocker.item->cancelled());
    EXPECT_TRUE(queued_waits.get());
    EXPECT_FALSE(queued.item->cancelled());
    // An item that moves its deadline is waited for past its first allowance.
    std::promise<void> allowed, release;
    auto moved = lane.post([&, gate = release.get_future().share()](LaneItem& item) {
        item.allow(std::chrono::hours(1));
        allowed.set_value();
        gate.wait();
    }, [](const std::string&) {}, 0ms);
    allowed.get_future().wait();
    auto moved_waits = std::async(std::launch::async, [&] { return moved.item->wait(); });
    release.set_value();
    EXPECT_TRUE(moved_waits.get());
}
