/*
 * Checks the background jobs that follow an import or a split: how they end, what their payload
 * says, what they store and when they begin. The peak and scan tests replace the installed
 * BackgroundAnalyses with small lambdas, so they test the job around the analysis and not the
 * analysis itself. The probe and split tests work on real fixtures. Jobs run apart from the test
 * body, so a test waits for the manager to be idle before it reads results or lets go of anything
 * that its lambdas refer to.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "audio/background_jobs.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/job_manager.hpp"
#include "store/tests/fixtures.hpp"
#include "store/transcript_updates.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using namespace std::chrono_literals;
using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::stored;
using testing_support::fixture;

namespace {
// The temporary home is declared before the harness, so it exists first and is removed last.
class BackgroundJobsTest : public ::testing::Test {
protected:
    // The delay is a setting outside the fixture, so TearDown has to put the normal value back for
    // later tests.
    void SetUp() override { audio::set_peak_job_delay(0ms); }
    void TearDown() override {
        // Jobs must be over before the harness and the home folder go away.
        EXPECT_TRUE(manager().wait_until_idle(30s));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    jobs::JobManager& manager() { return *h.app().state<jobs::JobManager>(); }

    // The only job of the transcript, once every job has ended.
    jobs::JobSnapshot only_job(const std::string& owner) {
        // Waits for the whole manager, not just this owner, so after the first call the jobs of
        // other owners have ended too.
        EXPECT_TRUE(manager().wait_until_idle(30s));
        auto list = manager().list_for_transcript(owner);
        EXPECT_EQ(list.size(), 1u) << owner;
        // A failed EXPECT does not stop the test, so an empty list must not be indexed.
        return list.empty() ? jobs::JobSnapshot{} : list[0];
    }
    // (status, pct, payload) of every event of that job, in order.
    std::vector<json> history(const std::string& id) {
        std::vector<json> seen;
        // Events of other jobs are mixed into the same stream, hence the filter on the id.
        for (const auto& [name, snapshot] : h.events())
            if (name == "tavik:job:progress" && snapshot["id"] == id)
                seen.push_back({snapshot["status"], snapshot["pct"], snapshot["payload"]});
        return seen;
    }

    testing_support::TempHome home;
    testing_support::Harness h;
};

using Spawn = std::function<void(platform::App&, jobs::JobManager&, const std::string& owner)>;

// These wrappers give the different spawn functions one signature, so that a table can hold them.
// The paths need not exist, as the tests that use them install analyses that open no file.
const Spawn import_peaks = [](auto& app, auto& m, auto& id) { audio::spawn_import_peaks_background(app, m, id, "/a.mp3"); };
const Spawn mix_peaks = [](auto& app, auto& m, auto& id) { audio::spawn_mix_waveform_peaks_background(app, m, id, "/a.mp3"); };
const Spawn channel_peaks = [](auto& app, auto& m, auto& id) {
    audio::spawn_trm_channel_peaks_background(app, m, id, {"/c1.mp3"});
};
const Spawn activity = [](auto& app, auto& m, auto& id) { audio::spawn_activity_scan_background(app, m, id, "/a.mp3"); };
}  // namespace

TEST_F(BackgroundJobsTest, ProbeJob) {
    insert_transcript("t-ok");
    insert_transcript("t-missing");
    audio::spawn_probe_background(manager(), "t-ok", fixture("speech.wav"));
    audio::spawn_probe_background(manager(), "t-missing", "/nowhere/x.wav");

    auto done = only_job("t-ok");
    EXPECT_EQ(jobs::kind_wire_name(done.kind), "ffprobe");
    EXPECT_EQ(done.status, jobs::JobStatus::Done);
    EXPECT_EQ(done.payload, (json{{"stage", "ffprobe"}}));
    // Compared with a fresh probe of the same file, so the test depends on no particular ffprobe
    // output.
    EXPECT_EQ(stored("t-ok", "audio_analysis"), platform::dump_json(*jobs::ffprobe_audio(fixture("speech.wav"))));

    auto failed = only_job("t-missing");
    EXPECT_EQ(failed.status, jobs::JobStatus::Failed);
    EXPECT_EQ(failed.payload, (json{{"error", jobs::ffprobe_audio("/nowhere/x.wav").error()}, {"stage", "ffprobe"}}));
    // A column without a value reads back as the text "NULL".
    EXPECT_EQ(stored("t-missing", "audio_analysis"), "NULL") << "a failed probe leaves the column";
}

TEST_F(BackgroundJobsTest, AnalysisJobsBeforeTheAnalysisExists) {
    // The replacement holds no functions at all, which is the state these jobs must report as an
    // error instead of calling into nothing.
    h.app().manage(std::make_shared<audio::BackgroundAnalyses>());  // the harness set up the real ones
    struct Case { const char* owner; Spawn spawn; const char* kind; const char* stage; };
    const Case cases[] = {
        {"import-peaks", import_peaks, "peaks", "peaks"},
        {"mix-peaks", mix_peaks, "peaks", "peaks"},
        {"channel-peaks", channel_peaks, "peaks", "peaks"},
        {"activity", activity, "activityScan", "activity_scan"},
    };
    // No transcript rows are inserted for these owners, so a job can be queued and fail without
    // one.
    for (const auto& c : cases) c.spawn(h.app(), manager(), c.owner);
    for (const auto& c : cases) {
        auto failed = only_job(c.owner);
        EXPECT_EQ(jobs::kind_wire_name(failed.kind), c.kind) << c.owner;
        EXPECT_EQ(failed.status, jobs::JobStatus::Failed) << c.owner;
        EXPECT_EQ(failed.payload, (json{{"error", "analysis not available yet"}, {"stage", c.stage}})) << c.owner;
        EXPECT_EQ(failed.pct, 0);
    }
}

TEST_F(BackgroundJobsTest, AnalysisJobsWithTheAnalysisInstalled) {
    std::mutex mu;
    std::vector<json> calls;
    audio::BackgroundAnalyses services;
    // The lambdas refer to `mu` and `calls` in this test, so the jobs have to end before the test
    // returns; only_job sees to that. The lock is there because jobs may record their calls at the
    // same time.
    services.compute_and_save_waveform_peaks = [&](auto&, auto& id, auto& path, auto bins) -> Status {
        std::lock_guard lk(mu);
        calls.push_back({"mix", id, path, *bins});
        return {};
    };
    services.compute_and_save_all_channel_peaks_with_lock = [&](auto&, auto& id, auto& paths, auto bins) -> Status {
        std::lock_guard lk(mu);
        calls.push_back({"channels", id, paths, *bins});
        return {};
    };
    // A scan can succeed while turning its result into text fails. The text is therefore a result
    // of its own, and one path is set aside to produce that case.
    services.scan_speech_activity = [](auto& path, auto&) -> Result<audio::ActivityScanText> {
        if (path == "/bad-json.mp3") return audio::ActivityScanText{"earshot", fail("json writer failed")};
        return audio::ActivityScanText{"earshot", R"({"firstSpeechStart":0.5})"};
    };
    h.app().manage(std::make_shared<audio::BackgroundAnalyses>(services));
    // Only the activity job needs a row, since it stores its text itself. The peak lambdas write
    // nothing to the store.
    insert_transcript("activity");

    struct Case { const char* owner; Spawn spawn; json payload; json call; };
    // The last number of a call is the count of bins: 4000 for a single file, 1500 for the
    // channels. The activity row expects no call, as its lambda records none.
    const Case cases[] = {
        {"import-peaks", import_peaks, {{"stage", "peaks"}}, {"mix", "import-peaks", "/a.mp3", 4000}},  // no "ok"
        {"mix-peaks", mix_peaks, {{"ok", true}, {"stage", "peaks"}}, {"mix", "mix-peaks", "/a.mp3", 4000}},
        {"channel-peaks", channel_peaks, {{"ok", true}, {"stage", "peaks"}}, {"channels", "channel-peaks", {"/c1.mp3"}, 1500}},
        {"activity", activity, {{"method", "earshot"}, {"ok", true}, {"stage", "activity_scan"}}, nullptr},
    };
    for (const auto& c : cases) c.spawn(h.app(), manager(), c.owner);
    for (const auto& c : cases) {
        auto done = only_job(c.owner);
        EXPECT_EQ(done.status, jobs::JobStatus::Done) << c.owner;
        EXPECT_EQ(done.payload, c.payload) << c.owner;
        if (!c.call.is_null()) {
            // The call is searched for, not taken by position, because the order in which the jobs
            // record is not fixed. Reading without the lock is fine here: only_job has waited
            // until no job runs.
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end()) << c.call.dump();
        }
    }
    EXPECT_EQ(stored("activity", "activity_analysis"), R"({"firstSpeechStart":0.5})");

    // A scan whose text cannot be written fails with that text and stores nothing.
    insert_transcript("bad-json");
    audio::spawn_activity_scan_background(h.app(), manager(), "bad-json", "/bad-json.mp3");
    auto failed = only_job("bad-json");
    EXPECT_EQ(failed.payload, (json{{"error", "json writer failed"}, {"stage", "activity_scan"}}));
    EXPECT_EQ(stored("bad-json", "activity_analysis"), "NULL");

    // Nothing is queued for an empty path.
    audio::spawn_activity_scan_background(h.app(), manager(), "empty", "");
    audio::spawn_mix_waveform_peaks_background(h.app(), manager(), "empty", "");
    // No wait is needed before this check. A spawned job is listed as soon as the spawn call
    // returns, which the cancel test below relies on as well.
    EXPECT_TRUE(manager().list_for_transcript("empty").empty());
}

TEST_F(BackgroundJobsTest, PeakJobsOfASplitWaitBeforeTheirStage) {
    // Set before the job is queued, and long enough to be told apart from the zero delay of SetUp.
    audio::set_peak_job_delay(200ms);
    std::promise<std::chrono::steady_clock::time_point> computed;
    audio::BackgroundAnalyses services;
    services.compute_and_save_waveform_peaks = [&](auto&, auto&, auto&, auto) -> Status {
        computed.set_value(std::chrono::steady_clock::now());
        return {};
    };
    h.app().manage(std::make_shared<audio::BackgroundAnalyses>(services));
    // Taken before the job is queued, so the measured time cannot come out shorter than the delay
    // itself.
    const auto queued = std::chrono::steady_clock::now();
    mix_peaks(h.app(), manager(), "t-wait");
    auto done = only_job("t-wait");
    EXPECT_GE(computed.get_future().get() - queued, 200ms);
    // The exact list of events, so an added progress event would fail here. The second entry is
    // the wait, and the stage appears only when the work begins.
    EXPECT_EQ(history(done.id), (std::vector<json>{{"pending", 0, json::object()},
                                                   {"running", 0, json::object()},  // the wait: no stage yet
                                                   {"running", 0, {{"stage", "peaks"}}},
                                                   {"done", 100, {{"ok", true}, {"stage", "peaks"}}}}));
}

TEST_F(BackgroundJobsTest, CancellingDuringTheWaitStillSavesThePeaks) {
    // Leaves time to see the job running and to cancel it before the work starts.
    audio::set_peak_job_delay(300ms);
    std::promise<void> computed;
    audio::BackgroundAnalyses services;
    services.compute_and_save_waveform_peaks = [&](auto&, auto&, auto&, auto) -> Status {
        computed.set_value();
        return {};
    };
    h.app().manage(std::make_shared<audio::BackgroundAnalyses>(services));
    mix_peaks(h.app(), manager(), "t-cancel");
    const std::string id = manager().list_for_transcript("t-cancel")[0].id;
    // Up to 100 rounds of 50 ms, so it gives up after about 5 s. The job must be running first, or
    // the cancel would meet it while still pending and test something else.
    for (int i = 0; i < 100 && manager().get_snapshot(id)->status != jobs::JobStatus::Running; ++i)
        manager().wait_for_change(50ms);
    ASSERT_EQ(manager().get_snapshot(id)->status, jobs::JobStatus::Running);
    ASSERT_TRUE(manager().cancel(id));
    // The promise is fulfilled only by the peaks lambda, so a ready future proves that the cancel
    // did not stop the work.
    EXPECT_EQ(computed.get_future().wait_for(5s), std::future_status::ready) << "the work runs on";
    // The lambda refers to `computed`, so the job has to be over before this test returns.
    ASSERT_TRUE(manager().wait_until_idle(5s));
    // Finishing the work must not turn the status back to done.
    EXPECT_EQ(manager().get_snapshot(id)->status, jobs::JobStatus::Cancelled);
}

TEST_F(BackgroundJobsTest, ChannelSplitJobOfAnImport) {
    insert_transcript("t-trm");
    insert_transcript("t-junk");
    // The junk file is queued next to the good one, to show that its failure stays with its own
    // transcript.
    audio::spawn_trm_channel_split_background(h.app(), manager(), "t-trm", fixture("four_voices.trm"));
    audio::spawn_trm_channel_split_background(h.app(), manager(), "t-junk", fixture("junk.trm"));
    ASSERT_TRUE(manager().wait_until_idle(60s));

    // only_job cannot be used for this transcript, because a successful split queues further jobs.
    // The split is picked out by its kind.
    std::optional<jobs::JobSnapshot> split;
    for (const auto& j : manager().list_for_transcript("t-trm"))
        if (j.kind == jobs::JobKind::ChannelSplit) split = j;
    ASSERT_TRUE(split);
    EXPECT_EQ(split->status, jobs::JobStatus::Done);
    EXPECT_EQ(split->payload, (json{{"ok", true}, {"stage", "split"}})) << "none of the split's own keys";
    auto files = platform::parse_json(stored("t-trm", "channel_files"));
    ASSERT_TRUE(files);
    EXPECT_EQ((*files)["channelPaths"].size(), 4u);
    EXPECT_EQ(manager().list_for_transcript("t-trm").size(), 4u) << "the split, then channel peaks, mix peaks, activity";

    // only_job also shows that a failed split queues no peaks and no scan.
    auto failed = only_job("t-junk");
    EXPECT_EQ(failed.status, jobs::JobStatus::Failed);
    EXPECT_EQ(failed.payload, (json{{"error", jobs::ffprobe_audio(fixture("junk.trm")).error()}, {"stage", "split"}}));
    EXPECT_EQ(stored("t-junk", "channel_files"), "NULL");
}

// Storing the playback is what the import's split is for: when the store fails, the job fails
// with the store's text (so that it is shown or retried) and queues nothing.
TEST_F(BackgroundJobsTest, ChannelSplitJobFailsWhenItsPlaybackCannotBeStored) {
    insert_transcript("t-trm");
    const std::string db = home.path() + "/.local/share/Kestrin/tavik.db";
    // A folder with something in it takes the place of the database file, so the store can neither
    // open it as a file nor simply delete it.
    std::filesystem::remove(db);
    std::filesystem::create_directories(db + "/in-the-way");
    // Provokes the same failure directly, which gives the text that the job is expected to report.
    // The check after it makes sure that the store really is out of order.
    const auto store_error = store::update_transcript_channel_files("t-trm", "{}");
    ASSERT_FALSE(store_error);

    audio::spawn_trm_channel_split_background(h.app(), manager(), "t-trm", fixture("four_voices.trm"));
    // Exactly one job may exist, so the failed store has also kept the peaks and the scan from
    // being queued.
    auto split = only_job("t-trm");
    EXPECT_EQ(split.status, jobs::JobStatus::Failed);
    EXPECT_EQ(split.payload, (json{{"error", store_error.error()}, {"stage", "split"}}));
    std::filesystem::remove_all(db);
}
