/*
 * Drives the job commands by name through the test harness, as a caller would, and checks their
 * replies and error texts. Jobs that must stay unfinished run the gate's work, which holds until
 * the fixture opens the gate after the test. Two tests call wait_for_job_result directly with a
 * clock that moves only when the wait pauses, so long timeouts are counted exactly and take no
 * real time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <set>

#include "jobs/job_manager.hpp"
#include "jobs/job_wait.hpp"
#include "platform/log.hpp"
#include "tests/support/fake_programs.hpp"
#include "jobs/tests/job_gate.hpp"
#include "tests/support/harness.hpp"

using namespace jobs;
using testing_support::Harness;

namespace {
class JobCommandsTest : public ::testing::Test {
protected:
    // The gate has to open before the wait for idle: a job still held by it could not end, and the
    // wait would run out its ten seconds and fail.
    void TearDown() override {
        gate.open();
        EXPECT_TRUE(m->wait_until_idle(std::chrono::seconds(10)));
    }
    jobs_testing::Gate gate;  // outlives every job
    // Returns only after the job has ended, so a test can treat the id as that of a finished job.
    std::string spawn_done(const std::string& owner) {
        std::string id = m->spawn(owner, JobKind::Peaks, [](JobHandle&) -> Result<json> { return json{{"k", 1}}; });
        EXPECT_TRUE(wait_for_job_result(*m, id, 10'000));
        return id;
    }
    Harness h;
    // Taken from the harness, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<JobManager> m = h.app().state<JobManager>();
};

// A clock whose pauses take no time: an hour of waiting runs at once.
class FakeClock final : public WaitClock {
public:
    std::chrono::steady_clock::time_point now() override { return t; }
    void pause(const JobManager&, std::chrono::milliseconds d) override {
        // Moves by the full length asked for, as if no job change ever cut a pause short.
        t += d;
        ++pauses;
    }
    std::chrono::steady_clock::time_point t{};
    int pauses = 0;
};
}  // namespace

TEST_F(JobCommandsTest, WaitRepliesWithTheEndedSnapshot) {
    std::string done = spawn_done("t");
    // Not waited for here; the commands below do the waiting, whether or not the job has ended by
    // then.
    std::string failed = m->spawn("t", JobKind::Peaks, [](JobHandle&) -> Result<json> { return fail("no audio"); });
    struct Case { std::string id; json args; const char* status; };
    const Case cases[] = {
        {done, {{"jobId", done}, {"timeoutMs", 0}}, "done"},        // already ended: at once, whatever the timeout
        {failed, {{"jobId", failed}}, "failed"},                     // a failed job is a reply, not an error
        {failed, {{"jobId", failed}, {"timeoutMs", nullptr}}, "failed"},  // null timeout is absent
    };
    for (const auto& c : cases) {
        auto r = h.invoke("wait_for_job_result", c.args);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["status"], c.status);
        EXPECT_EQ((*r)["id"], c.id);
    }
    // The text given to fail in the work reaches the caller under the payload's error key.
    EXPECT_EQ((*h.invoke("wait_for_job_result", {{"jobId", failed}}))["payload"]["error"], "no audio");
}

TEST_F(JobCommandsTest, WaitFailures) {
    std::string stuck = m->spawn("t", JobKind::Peaks, gate.work());
    struct Case { json args; std::string error; };
    // The negative timeout is turned down while the arguments are read, so no wait begins. The
    // unknown id fails on the first look, without using up the default timeout.
    const Case cases[] = {
        {{{"jobId", "job_x"}}, "job not found: job_x"},                                              // unknown id at once
        {{{"jobId", stuck}, {"timeoutMs", 0}}, "wait_for_job_result timeout after 0ms for " + stuck},  // after one pause
        {{{"jobId", stuck}, {"timeoutMs", -1}},
         "invalid args `timeoutMs` for command `wait_for_job_result`: invalid value: integer `-1`, expected u64"},
    };
    for (const auto& c : cases) {
        auto r = h.invoke("wait_for_job_result", c.args);
        ASSERT_FALSE(r) << c.args.dump();
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST_F(JobCommandsTest, DefaultTimeoutIsAnHour) {
    std::string stuck = m->spawn("t", JobKind::Peaks, gate.work());
    FakeClock clock;
    auto r = wait_for_job_result(*m, stuck, std::nullopt, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "wait_for_job_result timeout after 3600000ms for " + stuck);
    // After 18,000 pauses of 200 ms the elapsed time is exactly 3,600,000 ms, which is not yet
    // above the timeout. One more pause makes it 3,600,200 ms, so the count is 18,001.
    EXPECT_EQ(clock.pauses, 3600000 / 200 + 1);
    EXPECT_FALSE(is_finished(m->get_snapshot(stuck)->status)) << "a timeout leaves the job alone";
}

// The cancel may come before or after the wait begins, and the reply is the same either way. The
// work is still held by the gate, so the reply cannot depend on the work returning.
TEST_F(JobCommandsTest, CancelledWhileWaitedForIsAReply) {
    std::string id = m->spawn("t", JobKind::Peaks, gate.work());
    auto waiting = std::async(std::launch::async, [&] { return h.invoke("wait_for_job_result", {{"jobId", id}}); });
    ASSERT_TRUE(h.invoke("jobs_cancel", {{"jobId", id}}));
    auto r = waiting.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["status"], "cancelled");
}

TEST_F(JobCommandsTest, StatusListsEveryJobOfTheOwner) {
    std::string done = spawn_done("t");
    std::string running = m->spawn("t", JobKind::Peaks, gate.work());
    // A job of another owner, which must not show up in the list for "t".
    spawn_done("someone else");
    auto r = h.invoke("jobs_status", {{"transcriptId", "t"}});
    ASSERT_TRUE(r) << r.error();
    // Compared as a set, so the test does not depend on the order in which jobs are listed.
    std::set<std::string> ids;
    for (auto& s : *r) ids.insert(s["id"]);
    EXPECT_EQ(ids, (std::set<std::string>{done, running}));
    // An owner without jobs gets an empty array, not an error.
    EXPECT_EQ(*h.invoke("jobs_status", {{"transcriptId", "nobody"}}), json::array());
    // The order of the keys is part of what is checked here, so the reply is taken in its ordered
    // form; the other tests look fields up by name.
    auto ordered = h.invoke_ordered("jobs_status", {{"transcriptId", "t"}});
    std::vector<std::string> keys;
    for (auto& [k, v] : (*ordered)[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "transcriptId", "kind", "status", "pct", "payload", "queuedAt",
                                              "startedAt", "endedAt"}))
        << "the record in declared field order";
}

TEST_F(JobCommandsTest, CancelCommand) {
    std::string done = spawn_done("t");
    auto refused = h.invoke("jobs_cancel", {{"jobId", done}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "job already finished");
    EXPECT_EQ(h.invoke("jobs_cancel", {{"jobId", "job_gone"}}).error(), "job not found: job_gone");
    std::string id = m->spawn("t", JobKind::Peaks, gate.work());
    // A successful cancel replies with null and not with the job's record.
    EXPECT_EQ(*h.invoke("jobs_cancel", {{"jobId", id}}), json(nullptr));
    EXPECT_TRUE(h.invoke("jobs_cancel", {{"jobId", id}})) << "cancelling a cancelled job succeeds again";
}

TEST_F(JobCommandsTest, GoldenRunLogsProgressEveryThirtySeconds) {
    testing_support::TempDir logs;
    std::string log_file = logs.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    std::string stuck = m->spawn("t", JobKind::Peaks, gate.work());
    // A timeout of 0 on the real clock ends after one short pause and confirms that the job is
    // held.
    ASSERT_TRUE(wait_for_job_result(*m, stuck, 0).error().starts_with("wait_for_job_result timeout"));

    // The first match has to name this job with status Running; the later ones are found by the
    // shorter prefix alone. Searching from at + 1 steps past the line just counted.
    auto count_lines = [&] {
        std::string text = testing_support::read_file(log_file);
        int n = 0;
        for (auto at = text.find("[golden] wait_for_job_result job_id=" + stuck + " status=Running elapsed_ms=");
             at != std::string::npos; at = text.find("[golden] wait_for_job_result", at + 1))
            ++n;
        return n;
    };
    FakeClock outside;
    (void)wait_for_job_result(*m, stuck, 95'000, outside);
    EXPECT_EQ(count_lines(), 0) << "outside golden-run mode";

    // The mode is asked for at each look inside the wait, so setting the variable between two
    // waits is enough to switch the lines on.
    setenv("TAVIK_GOLDEN_MODE", "run", 1);
    FakeClock inside;
    (void)wait_for_job_result(*m, stuck, 95'000, inside);
    // Cleared at once, so that later tests in this process do not run in golden mode.
    unsetenv("TAVIK_GOLDEN_MODE");
    // Looks come every 200 ms, so 30,000, 60,000 and 90,000 ms are hit exactly. The wait gives up
    // at 95,200 ms, well before a fourth line would be due at 120,000 ms.
    EXPECT_EQ(count_lines(), 3) << "at 30, 60 and 90 s";
    EXPECT_NE(testing_support::read_file(log_file).find("elapsed_ms=30000"), std::string::npos);
}
