/*
 * Tests the performance event log from its queue to its files. The first tests replace the flush
 * with a recorder and control when the writer starts and how the clock moves, so batch sizes and
 * drops are exact. The next ones call the real batch flush directly on a temporary home and look
 * at the global trace, the per-transcript trace and the timing column in the store. The last ones
 * go through the commands, in this process and in the separate tool.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/perf_log.hpp"
#include "core/tests/writer_support.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using namespace writer_support;
namespace fs = std::filesystem;

namespace {
// Events that differ only in their number, counting on from `from`: numbered(3, 5) gives 5, 6 and
// 7.
std::vector<json> numbered(int n, int from = 0) {
    std::vector<json> out;
    for (int i = from; i < from + n; ++i) out.push_back({{"kind", "frame"}, {"value", {{"n", i}}}});
    return out;
}

// A file that cannot be opened gives an empty list, not an error, so callers check the number of
// lines before they index into it.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The second argument is SQL source, not a value: text brings its own single quotes, and NULL or a
// blob literal can be given as well.
void insert_transcript(const std::string& id, const char* timing_sql = "NULL") {
    store_fixtures::insert_transcript(id);
    store_fixtures::set_raw(id, "timing_events_json", timing_sql);
}

std::string timing_column(const std::string& id) { return store_fixtures::stored(id, "timing_events_json"); }

// A writer whose flushes are recorded instead of written.
struct RecordedPerfLog {
    // Order of the members matters: the log uses the two above it from its flush, so they are
    // built before it and destroyed after it.
    HeldWriter held;
    Flushes<size_t> flushes;  // batch sizes
    // The flush captures this object's address, so the struct has to stay where it was built.
    core::PerfLog log{held.options(), [this](const std::vector<json>& b, const core::Warn&) -> Status {
                          flushes.record(held.clock, b.size());
                          return {};
                      }};
    // Counts flushes, not events: after batches of 64 and 36, n is 2.
    bool flushed(size_t n) { return flushes.wait(held.clock, n); }
};
}  // namespace

// Nothing drains the channel until the writer is started, so the count is exact: of 5000 events
// 4096 fit and 904 are dropped. Enqueueing into a full channel returns at once instead of waiting
// for room.
TEST(PerfLog, StalledWriterDropsWhatTheChannelCannotHold) {
    RecordedPerfLog r;
    r.log.enqueue(numbered(5000));
    EXPECT_EQ(r.log.dropped(), 904u);
    r.held.start();
    const std::string line = "[tavik:perf] dropped 904 events (channel full)";
    // The running total is repeated after every flush cycle.
    EXPECT_TRUE(r.held.warnings.wait_for([&](auto& w) { return std::count(w.begin(), w.end(), line) >= 2; }));
}

// Both limits are seen in one run: of 100 events, 64 go out on size alone, and the other 36 go out
// once the clock has moved by 500 ms.
TEST(PerfLog, FlushesAtSixtyFourEventsOrAfterHalfASecond) {
    RecordedPerfLog r;
    r.log.enqueue(numbered(100));
    r.held.start();
    // 64 make a batch; the 36 drained after it wait for the clock.
    ASSERT_TRUE(r.flushed(1));
    EXPECT_EQ(r.flushes.items(), std::vector<size_t>{64});
    r.held.clock.advance(500);
    ASSERT_TRUE(r.flushed(2));
    EXPECT_EQ(r.flushes.items(), (std::vector<size_t>{64, 36}));
    // After a quiet half second the next event is written on its own.
    r.held.clock.advance(600);
    r.log.enqueue(numbered(1));
    // The test does not advance the clock after this enqueue. The 600 ms had already passed when
    // the event came, so it need not wait for 63 more.
    ASSERT_TRUE(r.flushed(3));
    EXPECT_EQ(r.flushes.items().back(), 1u);
}

TEST(PerfLog, ClosingFlushesWhatIsHeld) {
    // Declared outside the block because it is read after the log is gone, and the flush under
    // test happens while the log is being destroyed.
    Recorder<size_t> flushes;
    {
        // Declared before the log, so the log closes first, while the writer's options and clock
        // still exist.
        HeldWriter held;
        core::PerfLog log(held.options(), [&](const std::vector<json>& b, const core::Warn&) -> Status {
            flushes.add(b.size());
            return {};
        });
        log.enqueue(numbered(10));
        held.start();
    }
    // Ten events are below the batch size and the clock was never moved, so only closing can have
    // flushed them. They come as one batch, with no empty one after it.
    EXPECT_EQ(flushes.items(), std::vector<size_t>{10});
}

// One batch holds every kind of routing: all six events go to the global file, the two with a
// usable transcript id also to that transcript's own file, and of those only the timing one to the
// store.
TEST(PerfLog, FlushWritesTracesWithOneStampAndSortedKeys) {
    testing_support::TempHome home;
    insert_transcript("t1");
    const std::vector<json> batch = {
        json::parse(R"({"value":{"transcriptId":"t1","b":1,"a":2},"kind":"mark"})"),
        json("not an object"),                                                     // global file only
        json::parse(R"({"kind":"mark","value":{"n":1}})"),                          // no transcript: global only
        json::parse(R"({"kind":"mark","value":{"transcriptId":""}})"),              // empty id: global only
        json::parse(R"({"kind":"mark","value":{"transcriptId":".."}})"),            // not one path component
        json::parse(R"({"kind":"timing.step","value":{"transcriptId":"t1","n":2}})"),
    };
    std::vector<std::string> warnings;
    ASSERT_TRUE(core::flush_perf_batch(batch, [&](const std::string& w) { warnings.push_back(w); }));
    const std::string data = home.path() + "/.local/share/Kestrin";
    auto global = lines_of(data + "/logs/perf-trace.jsonl");
    ASSERT_EQ(global.size(), 6u);
    std::smatch m;
    // Captures the stamp and the rest of the first line. The match points into global[0], so that
    // list must not change while m is in use.
    ASSERT_TRUE(std::regex_match(global[0], m, std::regex(R"(\[(\S+\+00:00)\] (.*))")));
    // The input had value before kind, and b before a; the written line is sorted at both levels.
    EXPECT_EQ(m[2].str(), R"({"kind":"mark","value":{"a":2,"b":1,"transcriptId":"t1"}})");
    // The prefix compared is the stamp plus its two brackets, hence the 2. Equal prefixes show
    // that the time is taken once per batch, not once per line.
    for (const auto& l : global) EXPECT_EQ(l.substr(0, m[1].length() + 2), "[" + m[1].str() + "]");
    EXPECT_EQ(global[1], "[" + m[1].str() + "] \"not an object\"");
    auto own = lines_of(data + "/t1/perf-trace.jsonl");
    ASSERT_EQ(own.size(), 2u);  // in arrival order, same stamp
    EXPECT_EQ(own[0], global[0]);
    EXPECT_EQ(own[1], global[5]);
    EXPECT_FALSE(fs::exists(data + "/perf-trace.jsonl"));  // ".." would have named the data dir's parent
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/perf-trace.jsonl"));
    EXPECT_EQ(timing_column("t1"), R"([{"kind":"timing.step","value":{"n":2,"transcriptId":"t1"}}])");
    // Events without a usable transcript id are an ordinary case and are passed over silently.
    EXPECT_TRUE(warnings.empty());
}

// Selection goes by exact kind, and spans have a further test: a numeric duration of at least 50,
// or an editor name whatever the duration.
TEST(PerfLog, WhichEventsReachTheTimingColumn) {
    struct Case { const char* event; bool selected; };
    const Case cases[] = {
        {R"({"kind":"timing.span","value":{"durationMs":49.99,"name":"asr"}})", false},   // short span
        {R"({"kind":"timing.span","value":{"durationMs":49.99,"name":"editor.open"}})", true},  // editor spans always
        {R"({"kind":"timing.span","value":{"durationMs":50}})", true},                     // 50 ms is enough
        {R"({"kind":"timing.span","value":{"durationMs":"900"}})", false},                 // a number only
        {R"({"kind":"timing.milestone","value":{}})", true},
        {R"({"kind":"timing.job","value":{}})", true},
        {R"({"kind":"timing.frame","value":{}})", true},
        {R"({"kind":"Timing.milestone","value":{}})", false},                              // exact names only
        {R"({"kind":"timing.milestones","value":{}})", false},
    };
    testing_support::TempHome home;
    insert_transcript("t");
    std::vector<json> batch;
    json expected = json::array();
    for (const auto& c : cases) {
        json e = json::parse(c.event);
        // The case texts leave the id out. Without it no event would belong to a transcript, and
        // the column would stay untouched.
        e["value"]["transcriptId"] = "t";
        batch.push_back(e);
        if (c.selected) expected.push_back(e);
    }
    ASSERT_TRUE(core::flush_perf_batch(batch, [](const std::string&) {}));
    // Comparing the whole array checks order as well as selection. Both sides are parsed, so
    // spacing plays no part.
    EXPECT_EQ(json::parse(timing_column("t")), expected);
}

// Only a stored JSON array is extended. NULL, blanks, broken JSON and other JSON types all count
// as an empty start, so whatever text was there is replaced.
TEST(PerfLog, TimingColumnStartingStates) {
    struct Case { const char* stored; const char* after; };
    const Case cases[] = {
        {"NULL", R"([{"kind":"timing.job","value":{"transcriptId":"t"}}])"},
        {"'  '", R"([{"kind":"timing.job","value":{"transcriptId":"t"}}])"},
        {"'[]'", R"([{"kind":"timing.job","value":{"transcriptId":"t"}}])"},
        {"'{\"a\":1}'", R"([{"kind":"timing.job","value":{"transcriptId":"t"}}])"},      // not an array: replaced
        {"'not json'", R"([{"kind":"timing.job","value":{"transcriptId":"t"}}])"},
        {"'[1, \"x\"]'", R"([1,"x",{"kind":"timing.job","value":{"transcriptId":"t"}}])"},  // kept, then appended
    };
    for (const auto& c : cases) {
        // A new home for each case lets the same id be inserted again and keeps one case's array
        // out of the next.
        testing_support::TempHome home;
        insert_transcript("t", c.stored);
        ASSERT_TRUE(core::flush_perf_batch({json::parse(R"({"kind":"timing.job","value":{"transcriptId":"t"}})")},
                                           [](const std::string&) {}));
        EXPECT_EQ(timing_column("t"), c.after) << c.stored;
    }
}

// The blob makes reading the column fail for one transcript. "bad" comes first both in the batch
// and alphabetically, so stopping at the first failure would leave the other column NULL. The
// flush still reports success, and the failure shows only as a warning.
TEST(PerfLog, OneTranscriptsStoreFailureDoesNotStopTheOthers) {
    testing_support::TempHome home;
    insert_transcript("bad", "x'00'");
    insert_transcript("good");
    std::vector<std::string> warnings;
    ASSERT_TRUE(core::flush_perf_batch({json::parse(R"({"kind":"timing.job","value":{"transcriptId":"bad"}})"),
                                        json::parse(R"({"kind":"timing.job","value":{"transcriptId":"good"}})")},
                                       [&](const std::string& w) { warnings.push_back(w); }));
    EXPECT_EQ(warnings, std::vector<std::string>{"[tavik:perf] sqlite batch for bad: Invalid column type Blob at "
                                                 "index: 0, name: timing_events_json"});
    EXPECT_EQ(timing_column("good"), R"([{"kind":"timing.job","value":{"transcriptId":"good"}}])");
}

TEST(PerfLog, Commands) {
    testing_support::TempHome home;
    testing_support::Harness h;
    // An empty list is valid and answered with null, unlike an object in its place, which is an
    // argument error.
    EXPECT_EQ(*h.invoke("append_perf_events", {{"events", json::array()}}), json(nullptr));
    const std::string dir = home.path() + "/.local/share/Kestrin/t9";
    EXPECT_EQ(*h.invoke("get_transcript_perf_log_path", {{"transcriptId", "t9"}}), json(dir + "/perf-trace.jsonl"));
    // Asking for the path has a side effect: the transcript's folder is created, even though no
    // such transcript was inserted.
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(dir + "/perf-trace.jsonl"));  // the folder is made, not the file
    EXPECT_FALSE(fs::exists(dir + "/converted"));
    // An id that would lead out of the data folder is refused, and the error quotes it as given.
    auto refused = h.invoke("get_transcript_perf_log_path", {{"transcriptId", "../x"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid transcript id: \"../x\"");
}

// tavik-invoke ends without destructors; what it acknowledged must still be written.
TEST(PerfLog, TavikInvokeWritesWhatItAcknowledged) {
    testing_support::TempHome home;
    insert_transcript("t");
    // The path is quoted for the shell, and the space at the end separates it from the command
    // name added below.
    const std::string tool = "'" + testing_support::build_path("core/tavik-invoke") + "' ";
    ASSERT_EQ(testing_support::command_output(
                  tool + R"(append_perf_events '{"events":[{"kind":"mark","value":{"transcriptId":"t","n":1}}]}')"),
              "null\n");
    // eventJson is a string that itself holds JSON, so its quotes are escaped once more inside the
    // arguments.
    ASSERT_EQ(testing_support::command_output(
                  tool + R"(append_transcript_timing_event '{"id":"t","eventJson":"{\"step\":\"asr\"}"}')"),
              "null\n");
    const std::string data = home.path() + "/.local/share/Kestrin";
    // One line after two commands: the timing command writes to the store and adds nothing to the
    // trace file.
    EXPECT_EQ(lines_of(data + "/t/perf-trace.jsonl").size(), 1u);
    EXPECT_NE(timing_column("t").find(R"("step":"asr")"), std::string::npos) << timing_column("t");
}
