#include <gtest/gtest.h>

#include "core/tests/writer_support.hpp"
#include "core/timing_log.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using namespace writer_support;

namespace {
// A writer whose flushes are recorded (transcript id -> number of events) instead of written.
struct RecordedTimingLog {
    HeldWriter held;
    Flushes<std::map<std::string, size_t>> flushes;
    core::TimingLog log{held.options(), [this](const core::PendingTiming& p, const core::Warn&) {
                            std::map<std::string, size_t> sizes;
                            for (auto& [id, events] : p) sizes[id] = events.size();
                            flushes.record(held.clock, sizes);
                        }};
    bool flushed(size_t n) { return flushes.wait(held.clock, n); }
};

}  // namespace

TEST(TimingLog, FlushesAtThirtyTwoEventsOrAfterFourHundredMs) {
    RecordedTimingLog r;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(r.log.enqueue(i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c", i));
    r.held.start();
    // The 32nd event triggers the flush; it carries all three transcripts.
    ASSERT_TRUE(r.flushed(1));
    EXPECT_EQ(r.flushes.items()[0], (std::map<std::string, size_t>{{"a", 11}, {"b", 11}, {"c", 10}}));
    // The writer looks at the clock once per event it takes: once it has taken the other eight,
    // moving the clock lets the next quiet wait flush them together.
    ASSERT_TRUE(r.held.clock.wait_reads_beyond(r.flushes.clock_reads_at_last + 8));
    r.held.clock.advance(400);
    ASSERT_TRUE(r.flushed(2));
    EXPECT_EQ(r.flushes.items()[1], (std::map<std::string, size_t>{{"a", 3}, {"b", 2}, {"c", 3}}));
    // After a quiet 400 ms the next event is written on its own.
    r.held.clock.advance(450);
    ASSERT_TRUE(r.log.enqueue("a", "late"));
    ASSERT_TRUE(r.flushed(3));
    EXPECT_EQ(r.flushes.items()[2], (std::map<std::string, size_t>{{"a", 1}}));
}

TEST(TimingLog, FullChannelRefusesQuietly) {
    RecordedTimingLog r;
    for (size_t i = 0; i < core::TimingLog::kCapacity; ++i) ASSERT_TRUE(r.log.enqueue("a", 1));
    EXPECT_FALSE(r.log.enqueue("a", 1));
    r.held.start();
}

TEST(TimingLog, FlushWritesEachTranscriptAndSkipsOnlyTheOneThatFails) {
    testing_support::TempHome home;
    using store_fixtures::insert_transcript;
    using store_fixtures::set_raw;
    using store_fixtures::stored;
    for (const char* id : {"null", "object", "array", "blob"}) insert_transcript(id);
    set_raw("object", "timing_events_json", "'{\"a\":1}'");
    set_raw("array", "timing_events_json", "'[0]'");
    set_raw("blob", "timing_events_json", "x'00'");
    std::vector<std::string> warnings;
    core::PendingTiming pending = {{"array", {1, 2}},    {"blob", {1}},   {"missing-row", {1}},
                                   {"null", {"x", "y"}}, {"object", {{{"k", 1}}}}};
    core::flush_timing_batch(pending, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings, std::vector<std::string>{"[tavik:timing-log] flush failed: Invalid column type Blob at index: "
                                                 "0, name: timing_events_json"});
    EXPECT_EQ(stored("array", "timing_events_json"), "[0,1,2]");
    EXPECT_EQ(stored("null", "timing_events_json"), R"(["x","y"])");  // written after the failing one, in id order
    EXPECT_EQ(stored("object", "timing_events_json"), R"([{"k":1}])");
}

TEST(TimingLog, FlushWithoutUsableTableDropsTheBatchWithOneWarning) {
    testing_support::TempHome home;
    auto db = *store::open_db();
    ASSERT_TRUE(db.exec_batch("CREATE VIEW simple_zevuzoreduz AS SELECT 1 AS id"));
    std::vector<std::string> warnings;
    core::flush_timing_batch({{"a", {1}}, {"b", {2}}}, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings, std::vector<std::string>{"[tavik:timing-log] flush failed: Cannot add a column to a view"});
}

TEST(TimingLog, CommandParsesTheEventFirst) {
    testing_support::TempHome home;
    testing_support::Harness h;
    struct Case { const char* event_json; const char* error; };
    const Case cases[] = {
        {"{\"step\":\"asr\"}", nullptr},
        {"42", nullptr},                                                  // any JSON value is an event
        {"[1,2]", nullptr},
        {"{\"step\":", "EOF while parsing a value at line 1 column 8"},   // the reader's own text
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto r = h.invoke("append_transcript_timing_event", {{"id", "t"}, {"eventJson", c.event_json}});
        if (c.error) {
            ASSERT_FALSE(r) << c.event_json;
            EXPECT_EQ(r.error(), c.error);
        } else {
            EXPECT_EQ(*r, json(nullptr)) << c.event_json;
        }
    }
}
