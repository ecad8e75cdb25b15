/*
 * Runs audio preparation jobs from start to end: inputs are converted to MP3 where their extension
 * calls for it, then joined, and the outcome is read through get_audio_prep_job. The run helper
 * starts a job, keeps its id in the fixture and waits for it; stages uses that id to pick the
 * job's events out of the harness. Other tests poll by hand or hold a job in the queue with a
 * gate. Ffmpeg is real, replaced by a script or absent, depending on what a test has to prove.
 */
#include <regex>

#include "audio/prep_job.hpp"
#include "audio/tests/audio_test.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/job_wait.hpp"
#include "jobs/tests/job_gate.hpp"

using namespace audio_testing;

namespace {
// m is taken from h and so is declared after it. The gate is declared before the harness and
// therefore destroyed after it, so a job held there does not lose its gate while the app shuts
// down.
class PrepJobTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Open before waiting: jobs made with gate.work() stay blocked until then, and the wait
        // would use up its 30 s. This also covers a test that stopped early at a failed ASSERT.
        gate.open();
        EXPECT_TRUE(m->wait_until_idle(std::chrono::seconds(30)));
    }
    // Starts a preparation and answers its client view once it has ended.
    json run(const json& args) {
        auto started = h.invoke("start_audio_prep_job", args);
        EXPECT_TRUE(started) << started.error();
        id = (*started)["jobId"];
        EXPECT_TRUE(jobs::wait_for_job_result(*m, id, 60'000));
        EXPECT_TRUE(m->wait_until_idle(std::chrono::seconds(30)));
        return *h.invoke("get_audio_prep_job", {{"jobId", id}});
    }
    // The (stage, percent) pairs the job's events went through, without repeats.
    std::vector<std::pair<std::string, double>> stages() const {
        // Only neighbours are compared, so a stage that came back later would still show. Two
        // inputs give converting at 0 and again at 40: same stage, different percent, so both
        // stay.
        std::vector<std::pair<std::string, double>> seen;
        for (auto& [name, p] : h.events()) {
            if (name != "tavik:job:progress" || p["id"] != id || !p["payload"].contains("stage")) continue;
            std::pair<std::string, double> s{p["payload"]["stage"], p["pct"].get<double>()};
            if (seen.empty() || seen.back() != s) seen.push_back(s);
        }
        return seen;
    }
    std::string copy_as(const std::string& name, const std::string& as) {
        std::string to = tmp.path() + "/" + as;
        fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
        return to;
    }
    // The log lines without their time stamps.
    static std::vector<std::string> texts(const json& logs) {
        std::vector<std::string> out;
        std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT[0-9:.]+\+00:00\] )");
        for (auto& l : logs) {
            std::string s = l;
            EXPECT_TRUE(std::regex_search(s, stamp)) << s;
            out.push_back(std::regex_replace(s, stamp, ""));
        }
        return out;
    }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    jobs_testing::Gate gate;
    testing_support::Harness h;
    std::shared_ptr<jobs::JobManager> m = h.app().state<jobs::JobManager>();
    std::string id;
};
}  // namespace

TEST_F(PrepJobTest, SingleMp3NeedsNoFfmpeg) {
    // Path::Only with no program added leaves no ffmpeg to be found, so a completed job proves
    // that it did not need one.
    FakePrograms none(FakePrograms::Path::Only);
    json view = run({{"filePaths", {fixture("speech.mp3")}}, {"transcriptId", "t-1"}});
    EXPECT_TRUE(id.starts_with("prep_") && id.size() == 41) << id;
    EXPECT_EQ(view["status"], "completed");
    EXPECT_EQ(view["kind"], "audioPrep");
    EXPECT_EQ(view["stage"], "done");
    EXPECT_EQ(view["progressPercent"], 100.0);
    EXPECT_EQ(view["result"], (json{{"file_path", fixture("speech.mp3")}, {"file_size", fs::file_size(fixture("speech.mp3"))}}));
    EXPECT_TRUE(view["error"].is_null());
    EXPECT_EQ(texts(view["logs"]), (std::vector<std::string>{"queued 1 file(s)", "convert 1/1: " + fixture("speech.mp3"),
                                                             "concatenating 1 file(s)", "completed"}));
    EXPECT_EQ(stages(), (std::vector<std::pair<std::string, double>>{{"queued", 0}, {"converting", 0}, {"concatenating", 85}, {"done", 100}}));
    EXPECT_EQ(m->get_snapshot(id)->transcript_id, "t-1");
    EXPECT_EQ(view.size(), 11u);
}

TEST_F(PrepJobTest, TwoM4aAreConvertedAndJoined) {
    auto started = h.invoke("start_audio_prep_job", {{"filePaths", {fixture("speech.m4a"), copy_as("speech.m4a", "second.m4a")}}});
    ASSERT_TRUE(started) << started.error();
    id = (*started)["jobId"];
    // Poll as the interface does until the job has ended; the log only ever grows.
    json view;
    std::size_t lines = 0;
    // The deadline ends the loop when a job hangs; the status is then still running and the ASSERT
    // below prints the view.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        m->wait_for_change(std::chrono::milliseconds(250));
        view = *h.invoke("get_audio_prep_job", {{"jobId", id}});
        EXPECT_GE(view["logs"].size(), lines);
        lines = view["logs"].size();
    } while (view["status"] == "running" && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(view["status"], "completed") << view.dump();
    EXPECT_TRUE(m->wait_until_idle(std::chrono::seconds(30)));
    std::string joined = view["result"]["file_path"];
    EXPECT_TRUE(fs::path(joined).filename().string().starts_with("tavik_merged_"));
    EXPECT_NEAR(duration_of(joined), 6.0, 0.2);
    EXPECT_EQ(view["result"]["file_size"], fs::file_size(joined));
    EXPECT_EQ(stages(), (std::vector<std::pair<std::string, double>>{
                            {"queued", 0}, {"converting", 0}, {"converting", 40}, {"concatenating", 85}, {"done", 100}}));
    int converted = 0;
    for (auto& e : fs::directory_iterator(tmp.path() + "/tavik_outputs"))
        converted += e.path().extension() == ".mp3" && !e.path().filename().string().starts_with("tavik_merged_");
    EXPECT_EQ(converted, 2) << "the converted files stay; without a transcript they lie in tavik_outputs";
    EXPECT_EQ(m->get_snapshot(id)->transcript_id, "") << "no transcript: the empty owner";
}

// Both inputs hold the same MP3 data, so the name alone decides whether one is converted. The
// script tells calls apart by the word concat: those go to the real ffmpeg by its full path,
// because the bare name would find the script again. The rest copy speech.mp3 onto their last
// argument, where ffmpeg takes its output name.
TEST_F(PrepJobTest, WhichInputsAreConverted) {
    FakePrograms fake;
    // Conversions hand back a ready MP3; the join runs for real.
    fake.add("ffmpeg", "case \"$*\" in *concat*) exec /usr/bin/ffmpeg \"$@\";; esac; for a; do last=$a; done; cp '" +
                           fixture("speech.mp3") + "' \"$last\"");
    std::string upper = copy_as("speech.mp3", "REC.TRM");
    std::string dot_only = copy_as("speech.mp3", ".trm");
    json view = run({{"filePaths", {upper, dot_only}}, {"transcriptId", "t-2"}});
    ASSERT_EQ(view["status"], "completed") << view.dump();
    auto snapshot = m->get_snapshot(id);
    int conversions = 0;
    for (auto& e : fs::directory_iterator(home.path() + "/.local/share/Kestrin/t-2/converted"))
        conversions += e.path().filename().string().starts_with("REC_");
    EXPECT_EQ(conversions, 1) << "TRM in capitals is converted into the transcript's folder";
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/Kestrin/t-2/converted/.trm")) << "'.trm' has no extension: taken as it is";
    // The result becomes the transcript's audio: it must outlive the temporary folder.
    EXPECT_EQ(fs::path(view["result"]["file_path"].get<std::string>()).parent_path(),
              home.path() + "/.local/share/Kestrin/t-2/joined");
    EXPECT_EQ(core_files_in(tmp.path()), std::vector<std::string>{}) << "nothing of the transcript in the temporary folder";
}

TEST_F(PrepJobTest, FailedSecondConversionStopsTheJob) {
    std::string third = copy_as("speech.m4a", "third.m4a");
    // junk.m4a is the junk.mp3 fixture under a name that calls for a conversion, which ffmpeg then
    // refuses.
    json view = run({{"filePaths", {fixture("speech.m4a"), copy_as("junk.mp3", "junk.m4a"), third}}});
    EXPECT_EQ(view["status"], "failed");
    EXPECT_EQ(view["stage"], "converting");
    // The conversions share 80 percent equally, so the second of three begins at 80 * 1 / 3. The
    // digits are that quotient in single precision, widened to double.
    EXPECT_EQ(view["progressPercent"], 26.66666603088379);
    EXPECT_EQ(view["error"], "ffmpeg exited with code: Some(1)");
    EXPECT_TRUE(view["result"].is_null());
    auto lines = texts(view["logs"]);
    ASSERT_EQ(lines.size(), 4u) << "the third input is never touched";
    EXPECT_EQ(lines[3], "failed: ffmpeg exited with code: Some(1)");
}

TEST_F(PrepJobTest, ViewsOfPendingCancelledAndOtherJobs) {
    // Four blocked jobs keep the preparation from starting, so its pending state can be looked at
    // without a race. The view already calls it running, but its log is empty: even the queued
    // line is written only once the job runs.
    for (int i = 0; i < 4; ++i) m->spawn("busy", jobs::JobKind::RecipeStep, gate.work());
    auto started = h.invoke("start_audio_prep_job", {{"filePaths", {fixture("speech.mp3")}}});
    ASSERT_TRUE(started) << started.error();
    id = (*started)["jobId"];
    json pending = *h.invoke("get_audio_prep_job", {{"jobId", id}});
    EXPECT_EQ(pending["status"], "running");
    EXPECT_EQ(pending["stage"], "queued");
    EXPECT_EQ(pending["progressPercent"], 0.0);
    EXPECT_EQ(pending["logs"], json::array());
    EXPECT_TRUE(pending["result"].is_null() && pending["error"].is_null() && pending["startedAt"].is_null());

    ASSERT_TRUE(h.invoke("jobs_cancel", {{"jobId", id}}));
    json cancelled = *h.invoke("get_audio_prep_job", {{"jobId", id}});
    // A cancelled job is reported as failed; the null error sets it apart from a conversion that
    // went wrong, which carries a message.
    EXPECT_EQ(cancelled["status"], "failed");
    EXPECT_TRUE(cancelled["error"].is_null());

    // This job exists but is of another kind, and it gets the same reply as an id that was never
    // given out.
    std::string other = m->spawn("busy", jobs::JobKind::RecipeStep, gate.work());
    struct Case { std::string id; };
    for (const auto& c : {Case{other}, Case{"prep_never"}})
        EXPECT_EQ(h.invoke("get_audio_prep_job", {{"jobId", c.id}}).error(), "audio prep job not found: " + c.id);
    EXPECT_EQ(h.invoke("start_audio_prep_job", {{"filePaths", json::array()}}).error(), "No files provided");
}
