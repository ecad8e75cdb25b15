/*
 * Checks that append_timing_events loses no events when two connections append to the same
 * transcript, and that it takes part in a transaction its caller already holds. Both tests insert
 * the row first and read the stored JSON array back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "store/tests/fixtures.hpp"
#include "store/timing_events.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"

using platform::json;

TEST(TimingEvents, ConcurrentAppendsLoseNothing) {
    testing_support::TempHome home;
    store_fixtures::insert_transcript("t");
    auto writer = [](int who) {
        // Each thread opens its own connection, so the appends compete inside SQLite.
        auto db = *store::open_db();
        for (int i = 0; i < 1000; ++i) {
            auto r = store::append_timing_events(db, "t", {{{"who", who}, {"i", i}}});
            ASSERT_TRUE(r) << r.error();
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    auto db = store_fixtures::open_current();
    auto st = *db.prepare("SELECT timing_events_json FROM simple_zevuzoreduz WHERE id = 't'");
    ASSERT_TRUE(st.step_row());
    json all = json::parse(*st.text(0));
    ASSERT_EQ(all.size(), 2000u);
    // Each writer's events keep their own order.
    int next[3] = {0, 0, 0};
    // next is indexed by who, 1 or 2, leaving slot 0 unused; each writer's i must run 0, 1, 2 and
    // so on, however the two interleave.
    for (const auto& e : all) EXPECT_EQ(e["i"].get<int>(), next[e["who"].get<int>()]++);
}

TEST(TimingEvents, JoinsACallersTransaction) {
    testing_support::TempHome home;
    store_fixtures::insert_transcript("t");
    auto db = store_fixtures::open_current();
    {
        auto tx = *db.begin_immediate();
        ASSERT_TRUE(store::append_timing_events(db, "t", {1, 2}));
        // dropped without commit: the append goes with the caller's transaction
    }
    // Runs after the scope has rolled back, so the array starts afresh.
    ASSERT_TRUE(store::append_timing_events(db, "t", {3}));
    auto st = *db.prepare("SELECT timing_events_json FROM simple_zevuzoreduz WHERE id = 't'");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(*st.text(0), "[3]");
}
