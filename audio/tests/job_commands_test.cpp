/*
 * Drives the audio commands that end in _via_job and checks the jobs they leave: stage,
 * percentage, payload, owner and error. Outside golden mode the tests go through run(), which
 * invokes the command, takes the job id it answers and blocks in wait_for_job_result until there
 * is a snapshot to inspect. With TAVIK_GOLDEN_MODE set to "run" the work is done within the call,
 * so those tests invoke the command directly and ask for the snapshot with a zero timeout.
 * Expected error texts are not spelled out but taken from the plain command, called with the same
 * arguments.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "audio/background_jobs.hpp"
#include "audio/tests/aligner_scripts.hpp"
#include "jobs/job_manager.hpp"
#include "platform/log.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using namespace audio_testing;
using platform::json;
using testing_support::fixture;
using testing_support::ScopedEnv;

namespace {
// The home and the temporary folder are declared before the harness, so they exist when it starts
// and are removed only after it is gone.
class QueuedAudioTest : public ::testing::Test {
protected:
    // Applies beyond this fixture's lifetime, hence the reset in TearDown.
    void SetUp() override { audio::set_peak_job_delay(std::chrono::milliseconds(0)); }
    void TearDown() override {
        // Non-fatal, so that the delay is restored even if a job is still running after a minute.
        EXPECT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(std::chrono::seconds(60)));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    // Queues the command and waits for its job as the recipe engine does; the ended snapshot.
    json run(const std::string& command, const json& args) {
        auto id = h.invoke(command, args);
        EXPECT_TRUE(id) << command << ": " << id.error();
        // A null snapshot lets the caller go on: indexing it yields null, so its comparisons fail
        // without a crash.
        if (!id) return json();
        EXPECT_TRUE(id->is_string() && id->get<std::string>().starts_with("job_")) << id->dump();
        auto snapshot = h.invoke("wait_for_job_result", {{"jobId", *id}, {"timeoutMs", 120000}});
        EXPECT_TRUE(snapshot) << snapshot.error();
        return snapshot.value_or(json());
    }
    // Jobs listed under one owner. A refused listing looks the same as an empty one, so callers
    // compare exact counts.
    std::vector<json> jobs_of(const std::string& owner) {
        auto list = h.invoke("jobs_status", {{"transcriptId", owner}});
        return list ? list->get<std::vector<json>>() : std::vector<json>{};
    }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};

// A valid alignment request without a transcriptId. wordsJson is a string that contains JSON, not
// a nested array.
json words_args() {
    return {{"audioPath", fixture("speech.wav")}, {"startSec", 0.2}, {"endSec", 1.5},
            {"wordsJson", R"([{"word":"a"},{"word":"b"}])"}};
}
}  // namespace

// The stage is the command's name without _via_job, and a successful reply's keys are laid beside
// it in the payload. Only the presence of the keys is checked, not their values.
TEST_F(QueuedAudioTest, EachTwinsJobCarriesItsOperationsReply) {
    struct Case { const char* command; json args; const char* stage; std::vector<const char*> reply_keys; };
    const Case cases[] = {
        {"split_audio_channels_via_job", {{"filePath", fixture("four_voices.trm")}, {"skipPersist", true}},
         "split_audio_channels", {"all", "channels", "channelAnalysis", "splitMode"}},
        {"concatenate_trm_files_via_job", {{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}},
         "concatenate_trm_files", {"file_path", "concatMode", "inputCount"}},
        {"concatenate_audio_files_via_job", {{"filePaths", {fixture("speech.mp3"), fixture("speech.wav")}}},
         "concatenate_audio_files", {"file_path", "file_size"}},
        {"segment_audio_file_via_job", {{"filePath", fixture("speech.mp3")}, {"segmentSeconds", 1}},
         "segment_audio_file", {"dir", "files", "segmentMode"}},
    };
    for (const auto& c : cases) {
        json snapshot = run(c.command, c.args);
        EXPECT_EQ(snapshot["status"], "done") << c.command << " " << snapshot.dump();
        EXPECT_EQ(snapshot["kind"], "recipeStep");
        EXPECT_EQ(snapshot["pct"], 100);
        EXPECT_EQ(snapshot["payload"]["stage"], c.stage);
        for (const char* key : c.reply_keys) EXPECT_TRUE(snapshot["payload"].contains(key)) << c.command << " " << key;
    }
}

// The reply's JSON type decides the merge: after an array even the stage is gone, after an object
// or null it remains.
TEST_F(QueuedAudioTest, AlignmentReplyMergedByTheRegistrysRule) {
    struct Case { const char* prints; json payload; const char* proves; };
    const Case cases[] = {
        {"[{\"start\": 0, \"end\": 0.5}]", json::parse(R"([{"start": 0, "end": 0.5}])"), "an array replaces the payload"},
        {"{\"spans\": 2}", {{"stage", "align_word_span"}, {"spans", 2}}, "an object's keys stand beside the stage"},
        {"null", {{"stage", "align_word_span"}}, "null changes nothing"},
    };
    for (const auto& c : cases) {
        // Puts the reply into a Python string in single quotes, so a case's text must not contain
        // a single quote or a backslash. The script object has to live until run() returns,
        // because the job starts the aligner in the background.
        AlignerScript script(std::string("print('") + c.prints + "')\n");
        json snapshot = run("align_word_span_via_job", words_args());
        EXPECT_EQ(snapshot["status"], "done") << c.proves;
        EXPECT_EQ(snapshot["transcriptId"], "recipe");
        EXPECT_EQ(snapshot["payload"], c.payload) << c.proves;
    }
}

// The owner is the trimmed transcriptId, or "recipe" when nothing is left of it. No transcript
// "t-1" is stored here, so an owner need not have a row.
TEST_F(QueuedAudioTest, Owners) {
    struct Case { const char* command; json args; const char* owner; const char* proves; };
    const Case cases[] = {
        {"segment_audio_file_via_job", {{"filePath", fixture("speech.mp3")}, {"transcriptId", "  t-1 "}}, "t-1",
         "trimmed for the owner"},
        {"segment_audio_file_via_job", {{"filePath", fixture("speech.mp3")}, {"transcriptId", " \t"}}, "recipe",
         "blank counts as none"},
        {"concatenate_trm_files_via_job", {{"filePaths", {fixture("four_voices.trm")}}, {"transcriptId", nullptr}},
         "recipe", "null counts as none"},
        {"concatenate_audio_files_via_job", {{"filePaths", {fixture("speech.mp3")}}}, "recipe", "no transcript argument"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args)["transcriptId"], c.owner) << c.proves;
    // Looked up by the trimmed id: the first case alone belongs to it, the other three went to
    // "recipe".
    EXPECT_EQ(jobs_of("t-1").size(), 1u);
}

TEST_F(QueuedAudioTest, FailedOperationEndsTheJobFailed) {
    json args{{"filePath", fixture("junk.mp3")}, {"segmentSeconds", 5}};
    // The direct call supplies the error text the job must carry, so the test does not depend on
    // the wording.
    auto direct = h.invoke("segment_audio_file", args);
    ASSERT_FALSE(direct);
    json snapshot = run("segment_audio_file_via_job", args);
    EXPECT_EQ(snapshot["status"], "failed");
    EXPECT_NEAR(snapshot["pct"].get<double>(), 0.05, 1e-6) << "left at the stage percentage";
    // The error joins the stage instead of replacing it, so the snapshot still tells which
    // operation failed.
    EXPECT_EQ(snapshot["payload"], (json{{"stage", "segment_audio_file"}, {"error", direct.error()}}));

    // Four events: registered, running, stage set, ended (the last one may follow the stored end).
    ASSERT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(std::chrono::seconds(10)));
    int events = 0;
    // The harness collects the events of everything run in the test, so they are filtered by name
    // and by this job's id before counting.
    for (const auto& [name, payload] : h.events())
        if (name == "tavik:job:progress" && payload["id"] == snapshot["id"]) ++events;
    EXPECT_EQ(events, 4);
}

TEST_F(QueuedAudioTest, OneRequestFromEndToEnd) {
    // The recipe engine's split of a transcript's TRM file: queued, awaited, stored for the transcript.
    store_fixtures::insert_transcript("t-e2e");
    json snapshot = run("split_audio_channels_via_job", {{"filePath", fixture("four_voices.trm")}, {"transcriptId", "t-e2e"}});
    EXPECT_EQ(snapshot["status"], "done") << snapshot.dump();
    EXPECT_EQ(snapshot["transcriptId"], "t-e2e");
    EXPECT_EQ(snapshot["payload"]["channelCount"], 4);
    json stored = json::parse(store_fixtures::stored("t-e2e", "channel_files"));
    // The row and the job's reply must name the same mix file, though one calls it allMixPath and
    // the other all.
    EXPECT_EQ(stored["allMixPath"], snapshot["payload"]["all"]) << stored.dump();
}

// A golden call that succeeds still answers a job id, but one whose job has already ended; a
// golden call that fails answers the error itself and registers nothing.
TEST_F(QueuedAudioTest, GoldenRunRunsInsideTheCall) {
    ScopedEnv golden("TAVIK_GOLDEN_MODE", "run");
    auto id = h.invoke("concatenate_audio_files_via_job", {{"filePaths", {fixture("speech.mp3"), fixture("speech.wav")}}});
    ASSERT_TRUE(id) << id.error();
    auto snapshot = h.invoke("wait_for_job_result", {{"jobId", *id}, {"timeoutMs", 0}});  // born done: no waiting
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ((*snapshot)["status"], "done");
    EXPECT_EQ((*snapshot)["pct"], 100);
    EXPECT_FALSE((*snapshot)["payload"].contains("stage")) << "the bare reply";
    EXPECT_TRUE((*snapshot)["payload"].contains("file_path"));

    // The successful concatenation above already left a job under "recipe", so the count is
    // compared with this value and not with zero.
    const auto before = jobs_of("recipe").size();
    struct Case { const char* command; json args; const char* proves; };
    const Case cases[] = {
        {"segment_audio_file_via_job", {{"filePath", fixture("junk.mp3")}, {"segmentSeconds", 5}}, "ffmpeg fails"},
        {"align_word_span_via_job", {{"audioPath", fixture("speech.wav")}, {"startSec", 2}, {"endSec", 1}, {"wordsJson", "[]"}},
         "alignment refused"},
    };
    for (const auto& c : cases) {
        std::string direct_command(c.command);
        // Cuts the suffix to get the plain command: segment_audio_file_via_job has 26 characters,
        // less 8 leaves segment_audio_file.
        direct_command.resize(direct_command.size() - std::string("_via_job").size());
        // A working aligner is in place, so the alignment case is refused for its range, which
        // starts at 2 and ends at 1, and not for want of a script.
        AlignerScript script(kAligningScript);
        auto direct = h.invoke(direct_command, c.args);
        auto r = h.invoke(c.command, c.args);
        ASSERT_FALSE(r) << c.proves;
        ASSERT_FALSE(direct);
        EXPECT_EQ(r.error(), direct.error()) << c.proves << ": the operation's text, word for word";
    }
    EXPECT_EQ(jobs_of("recipe").size(), before) << "no job for a failed golden call";
}

TEST_F(QueuedAudioTest, GoldenSplitLogsAroundItsInlineRun) {
    testing_support::TempDir logs;
    const std::string log_file = logs.path() + "/log.txt";
    // Has to come before the command, as the lines looked for below are written while it runs.
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    ScopedEnv golden("TAVIK_GOLDEN_MODE", "run");
    auto id = h.invoke("split_audio_channels_via_job", {{"filePath", fixture("four_voices.trm")}, {"skipPersist", true}});
    ASSERT_TRUE(id) << id.error();
    auto snapshot = h.invoke("wait_for_job_result", {{"jobId", *id}, {"timeoutMs", 0}});
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ((*snapshot)["status"], "done");
    EXPECT_FALSE((*snapshot)["payload"].contains("stage"));
    EXPECT_FALSE((*snapshot)["payload"].contains("probe")) << "the golden split's slimmed record";
    const std::string text = testing_support::read_file(log_file);
    const auto before = text.find("[golden] ffmpeg split_audio_channels (inline, no job queue)");
    // This line contains the job id, so it can be searched for only once the call has returned
    // one.
    const auto after = text.find("[golden] split_audio_channels_via_job returning job_id=" + id->get<std::string>());
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    // Offsets in the file stand for time: the announcement has to be written before the line that
    // reports the id.
    EXPECT_LT(before, after);
}
