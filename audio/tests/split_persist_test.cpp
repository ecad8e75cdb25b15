/*
 * Checks how a channel-split record becomes the stored channel files of a transcript and which
 * background jobs follow from it. One test compares the conversion alone as text; the others
 * persist a record for transcript t-1, then read back the database columns and the job list. A mix
 * path brings a new file_url, a peaks job and an activity scan, while channel paths bring one more
 * peaks job. Jobs run in the background, so tests call job_kinds() first, which waits until the
 * manager is idle, and only then look at the recorded channel peaks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "audio/background_jobs.hpp"
#include "audio/split_persist.hpp"
#include "jobs/job_manager.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::set_raw;
using store_fixtures::stored;

namespace {
class PersistTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The delay is shared by the whole process, so TearDown has to put the normal value back;
        // zero keeps the waits for an idle manager short.
        audio::set_peak_job_delay(std::chrono::milliseconds(0));
        audio::BackgroundAnalyses services;
        // Records its arguments instead of computing peaks and reports success, so a test can see
        // exactly which paths and bin count the job handed over.
        services.compute_and_save_all_channel_peaks_with_lock = [this](auto&, auto& id, auto& paths, auto bins) -> Status {
            std::lock_guard lk(mu);
            channel_peaks.push_back({{"id", id}, {"paths", paths}, {"bins", *bins}});
            return {};
        };
        // make_shared copies the services, so the callback must be set before this line. The
        // analyses not set above stay at their defaults.
        h.app().manage(std::make_shared<audio::BackgroundAnalyses>(services));
        insert_transcript("t-1");
    }
    void TearDown() override {
        // The callback writes to members of this fixture, so no job may still be running when they
        // are destroyed. A timeout is only recorded as a failure, and the delay below is restored
        // either way.
        EXPECT_TRUE(manager().wait_until_idle(std::chrono::seconds(10)));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    jobs::JobManager& manager() { return *h.app().state<jobs::JobManager>(); }
    Status persist(const json& split) { return audio::persist_trm_split_for_transcript(h.app(), manager(), "t-1", split); }
    // Finished jobs are still listed once the manager is idle, so this sees every job the test
    // queued. A multiset ignores the order of the jobs but keeps duplicates, which matters because
    // the mix and the channels each queue a job of kind "peaks".
    std::multiset<std::string> job_kinds() {
        EXPECT_TRUE(manager().wait_until_idle(std::chrono::seconds(10)));
        std::multiset<std::string> kinds;
        for (const auto& j : manager().list_for_transcript("t-1")) kinds.insert(std::string(jobs::kind_wire_name(j.kind)));
        return kinds;
    }

    // Declared before the harness so that the temporary home exists when the app is built and
    // outlives it.
    testing_support::TempHome home;
    testing_support::Harness h;
    // Guards channel_peaks while jobs may run; tests read the list without it, after job_kinds()
    // has waited.
    std::mutex mu;
    std::vector<json> channel_peaks;
};
}  // namespace

// Each case pairs a split record with the exact text it must turn into. In the last one
// channelCount is 2^64-1, above the signed 64-bit maximum, and falls back to 0, while
// primaryChannel is 2^63-1, that maximum itself, and is kept.
TEST(ChannelFiles, FromASplitRecord) {
    struct Case { const char* split; const char* stored; };
    const Case cases[] = {
        // a whole record: analysis copied, other keys (dir, probe, ...) dropped
        {R"({"all":"/s/all_mix.mp3","channels":["/s/ch1.mp3","/s/ch2.mp3"],"channelWavs":[],"duration":8.5,
             "channelCount":2,"channelLayout":"stereo","channelAnalysis":[{"channel":1}],"primaryChannel":2,
             "dir":"/s","probe":{},"splitMode":"single-pass-mp3"})",
         R"({"allMixPath":"/s/all_mix.mp3","channelAnalysis":[{"channel":1}],"channelCount":2,"channelLayout":"stereo",)"
         R"("channelPaths":["/s/ch1.mp3","/s/ch2.mp3"],"channelWavPaths":[],"duration":8.5,"primaryChannel":2,"totalDurationSec":8.5})"},
        // nothing at all: every default, durations as floating-point zero
        {"{}",
         R"({"allMixPath":"","channelAnalysis":null,"channelCount":0,"channelLayout":"","channelPaths":[],)"
         R"("channelWavPaths":[],"duration":0.0,"primaryChannel":1,"totalDurationSec":0.0})"},
        // non-strings dropped from the lists; a whole duration keeps its fraction; negative integers stay
        {R"({"channels":["a",3,"b",null],"channelWavs":"x","duration":600,"channelCount":-2,"primaryChannel":-1})",
         R"({"allMixPath":"","channelAnalysis":null,"channelCount":-2,"channelLayout":"","channelPaths":["a","b"],)"
         R"("channelWavPaths":[],"duration":600.0,"primaryChannel":-1,"totalDurationSec":600.0})"},
        // numbers written with a fraction or exponent, or beyond 64 bits, are not integers; text is no number
        {R"({"all":7,"channelCount":4.0,"primaryChannel":2e0,"duration":"8","channelLayout":4})",
         R"({"allMixPath":"","channelAnalysis":null,"channelCount":0,"channelLayout":"","channelPaths":[],)"
         R"("channelWavPaths":[],"duration":0.0,"primaryChannel":1,"totalDurationSec":0.0})"},
        {R"({"channelCount":18446744073709551615,"primaryChannel":9223372036854775807})",
         R"({"allMixPath":"","channelAnalysis":null,"channelCount":0,"channelLayout":"","channelPaths":[],)"
         R"("channelWavPaths":[],"duration":0.0,"primaryChannel":9223372036854775807,"totalDurationSec":0.0})"},
    };
    for (const auto& c : cases) {
        auto split = platform::parse_json(c.split);
        ASSERT_TRUE(split) << c.split;
        // Comparing dumped text also pins the kind of number: 600 must come out as 600.0, which a
        // comparison by value could miss.
        EXPECT_EQ(platform::dump_json(audio::channel_files_from_split(*split)), c.stored) << c.split;
    }
}

TEST_F(PersistTest, WithoutAMixOnlyTheChannelPeaksFollow) {
    set_raw("t-1", "file_url", "'/old.mp3'");
    set_raw("t-1", "duration", "12.5");
    // The number 3 among the channels is not a path: the peaks job below receives only the two
    // strings.
    ASSERT_TRUE(persist({{"channels", {"/s/ch1.mp3", "/s/ch2.mp3", 3}}}));
    EXPECT_EQ(stored("t-1", "file_url"), "/old.mp3") << "no mix, no new file_url";
    EXPECT_EQ(stored("t-1", "duration"), "12.5") << "a zero duration is not stored";
    EXPECT_EQ(job_kinds(), (std::multiset<std::string>{"peaks"}));
    EXPECT_EQ(channel_peaks, (std::vector<json>{{{"id", "t-1"}, {"paths", {"/s/ch1.mp3", "/s/ch2.mp3"}}, {"bins", 1500}}}));
}

TEST_F(PersistTest, AFullSplitPointsFileUrlAtTheMixAndQueuesThreeJobs) {
    ASSERT_TRUE(persist({{"all", "/s/all_mix.mp3"}, {"channels", {"/s/ch1.mp3"}}, {"duration", 8.25}}));
    EXPECT_EQ(stored("t-1", "file_url"), "/s/all_mix.mp3");
    EXPECT_EQ(stored("t-1", "duration"), "8.25");
    // One peaks job belongs to the mix and one to the single channel; the scan belongs to the mix.
    EXPECT_EQ(job_kinds(), (std::multiset<std::string>{"activityScan", "peaks", "peaks"}));
    // The mix jobs have no analysis to run yet.
    for (const auto& j : manager().list_for_transcript("t-1")) {
        if (j.kind == jobs::JobKind::ActivityScan) {
            EXPECT_EQ(j.payload["error"], "analysis not available yet");
        }
    }
}

TEST_F(PersistTest, EmptyChannelListQueuesNoChannelPeaks) {
    ASSERT_TRUE(persist({{"all", "/s/all_mix.mp3"}, {"channels", json::array()}}));
    EXPECT_EQ(job_kinds(), (std::multiset<std::string>{"activityScan", "peaks"}));
    EXPECT_TRUE(channel_peaks.empty());
}

// With this variable set, the three columns are still written but no job is queued. It has to be
// set before persist() runs.
TEST_F(PersistTest, GoldenRunWritesEverythingAndQueuesNothing) {
    testing_support::ScopedEnv golden("TAVIK_GOLDEN_MODE", "run");
    ASSERT_TRUE(persist({{"all", "/s/all_mix.mp3"}, {"channels", {"/s/ch1.mp3"}}, {"duration", 3.0}}));
    EXPECT_NE(stored("t-1", "channel_files"), "NULL");
    EXPECT_EQ(stored("t-1", "file_url"), "/s/all_mix.mp3");
    EXPECT_EQ(stored("t-1", "duration"), "3.0");
    EXPECT_TRUE(job_kinds().empty());
}

TEST_F(PersistTest, AFailedChannelFilesWriteStopsEverything) {
    const std::string db = home.path() + "/.local/share/Kestrin/tavik.db";
    fs::remove(db);
    // Creating a child folder turns the database path itself into a directory, so it cannot be
    // opened as a database file and the first write fails.
    fs::create_directories(db + "/x");
    auto r = persist({{"all", "/s/all_mix.mp3"}, {"channels", {"/s/ch1.mp3"}}, {"duration", 3.0}});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_TRUE(manager().list_for_transcript("t-1").empty());
    // The path is now a folder with content, which fs::remove would refuse to delete.
    fs::remove_all(db);
}

// The command takes allMixPath and channelPaths rather than the split record's "all" and
// "channels", yet stores the same shape. No channel count is passed; the stored 2 matches the two
// paths.
TEST_F(PersistTest, MultiTrmPlaybackCommand) {
    auto r = h.invoke("persist_trm_playback_for_transcript",
                      {{"transcriptId", "t-1"}, {"allMixPath", "/m/all.mp3"}, {"channelPaths", {"/m/a.mp3", "/m/b.mp3"}},
                       {"duration", 42.5}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json(nullptr));
    EXPECT_EQ(stored("t-1", "channel_files"),
              R"({"allMixPath":"/m/all.mp3","channelAnalysis":null,"channelCount":2,"channelLayout":"",)"
              R"("channelPaths":["/m/a.mp3","/m/b.mp3"],"channelWavPaths":[],"duration":42.5,"primaryChannel":1,)"
              R"("totalDurationSec":42.5})");
    EXPECT_EQ(stored("t-1", "duration"), "42.5");
    EXPECT_EQ(stored("t-1", "file_url"), "/m/all.mp3");
    EXPECT_EQ(job_kinds(), (std::multiset<std::string>{"activityScan", "peaks", "peaks"}));
}
