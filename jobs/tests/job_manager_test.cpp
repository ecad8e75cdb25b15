/*
 * Checks the life of a job in JobManager: registration, waiting for a permit, running, ending or
 * being cancelled, and the pruning of old finished jobs. Tests spawn small pieces of work, hold
 * them with gates where an order matters, then compare snapshots with the progress events the
 * harness recorded. A snapshot can show a new state before its event is recorded, so tests that
 * count events after the work has run wait for the manager to be idle first. Pruning is tested
 * mostly with ready-made snapshots, which give exact control over the times.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/job_wait.hpp"
#include "platform/runtime.hpp"
#include "platform/uuid.hpp"
#include "jobs/tests/job_gate.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

using namespace jobs;
using jobs_testing::Gate;
using testing_support::Harness;

namespace {
// Waits up to ten seconds for the job to end. On a timeout or an unknown id it records a test
// failure and returns a default snapshot, so the caller's checks go on without reading an empty
// result.
JobSnapshot finished(const JobManager& m, const std::string& id) {
    auto s = wait_for_job_result(m, id, 10'000);
    EXPECT_TRUE(s) << s.error();
    return s.value_or(JobSnapshot{});
}

// Waits (bounded) until the job's snapshot satisfies `pred`.
bool wait_until(const JobManager& m, const std::string& id, std::function<bool(const JobSnapshot&)> pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // An id without a snapshot counts as not yet satisfied, so an unknown job ends in false at
        // the deadline.
        if (auto s = m.get_snapshot(id); s && pred(*s)) return true;
        // Wakes on a job change or after 50 ms, so the deadline is still checked when nothing
        // happens.
        m.wait_for_change(std::chrono::milliseconds(50));
    }
    return false;
}

// Keeps the order in which the harness recorded the events; tests rely on it when they index the
// list.
std::vector<json> events_of(const Harness& h, const std::string& id) {
    std::vector<json> out;
    for (auto& [name, payload] : h.events())
        if (name == "tavik:job:progress" && payload["id"] == id) out.push_back(payload);
    return out;
}

class JobManagerTest : public ::testing::Test {
protected:
    // Every job task has emitted its last event before the application goes away.
    void TearDown() override {
        // Opening a gate twice is harmless, because it sets its promise under a once flag; tests
        // that opened it themselves need no special care. Both gates must be open before the wait,
        // or held jobs would keep the manager busy.
        gate.open();
        second.open();
        EXPECT_TRUE(m->wait_until_idle(std::chrono::seconds(10)));
    }
    // Declared before the harness, so they are destroyed after it. The work holds a pointer to its
    // gate and must not outlast it.
    Gate gate, second;  // outlive every job
    Harness h;
    std::shared_ptr<JobManager> m = h.app().state<JobManager>();
};
}  // namespace

TEST_F(JobManagerTest, SpawnRegistersAndEmitsPendingFirst) {
    std::string id = m->spawn("t1", JobKind::Peaks, [](JobHandle&) -> Result<json> { return json::object(); });
    ASSERT_EQ(id.rfind("job_", 0), 0u);
    // The id is "job_" followed by a version 4 UUID, so the UUID begins at index 4.
    EXPECT_TRUE(platform::is_uuid_v4(id.substr(4))) << id;
    EXPECT_TRUE(m->get_snapshot(id)) << "registered before the id is returned";
    // Waits for idle and not just for the job's end, so that the last event is in the list before
    // it is read.
    ASSERT_TRUE(m->wait_until_idle(std::chrono::seconds(10)));
    auto ev = events_of(h, id);
    // At least pending, running and done.
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[0]["status"], "pending");
    EXPECT_EQ(ev[0]["payload"], json::object());
    EXPECT_EQ(ev[0]["pct"], 0);
    EXPECT_TRUE(ev[0]["startedAt"].is_null() && ev[0]["endedAt"].is_null());
    EXPECT_EQ(ev[0]["kind"], "peaks");
    EXPECT_EQ(ev[0]["transcriptId"], "t1");
    EXPECT_EQ(ev[1]["status"], "running");
    EXPECT_EQ(ev.back()["status"], "done");
}

TEST_F(JobManagerTest, OutcomesOfTheWork) {
    // The percentages are small whole numbers, which a float holds exactly, so they can be
    // compared for equality.
    struct Case { const char* what; JobWork work; JobStatus status; json payload; float pct; };
    const Case cases[] = {
        {"object result merges beside the stage",
         [](JobHandle& j) -> Result<json> { j.set_stage("cutting", 40); return json{{"files", 3}}; },
         JobStatus::Done, json{{"stage", "cutting"}, {"files", 3}}, 100},
        {"a string result replaces the payload whole",
         [](JobHandle& j) -> Result<json> { j.set_stage("x", 10); return json("done text"); },
         JobStatus::Done, json("done text"), 100},
        {"a null result leaves the payload as it was",
         [](JobHandle& j) -> Result<json> { j.set_stage("kept", 10); return json(nullptr); },
         JobStatus::Done, json{{"stage", "kept"}}, 100},
        {"an error keeps stage and logs, and the last percentage",
         [](JobHandle& j) -> Result<json> { j.set_stage("probing", 30); j.append_log("l1"); return fail("boom"); },
         JobStatus::Failed, json{{"stage", "probing"}, {"logs", {"l1"}}, {"error", "boom"}}, 30},
        {"set_stage clamps above 100", [](JobHandle& j) -> Result<json> { j.set_stage("s", 150); return fail("e"); },
         JobStatus::Failed, json{{"stage", "s"}, {"error", "e"}}, 100},
        {"set_stage clamps below 0", [](JobHandle& j) -> Result<json> { j.set_stage("s", -5); return fail("e"); },
         JobStatus::Failed, json{{"stage", "s"}, {"error", "e"}}, 0},
        {"a thrown exception fails the job rather than the process",
         [](JobHandle&) -> Result<json> { throw std::runtime_error("thrown"); },
         JobStatus::Failed, json{{"error", "thrown"}}, 0},
    };
    for (const auto& c : cases) {
        // The cases show that ending as done sets the percentage to 100 whatever the last stage
        // said (40 becomes 100), while a failed job keeps its last value (30 stays 30).
        auto s = finished(*m, m->spawn("t", JobKind::RecipeStep, c.work));
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_EQ(s.payload, c.payload) << c.what;
        EXPECT_EQ(s.pct, c.pct) << c.what;
        // Both times are set for failed jobs too, including the one whose work threw.
        EXPECT_TRUE(s.started_at && s.ended_at) << c.what;
    }
}

TEST_F(JobManagerTest, EveryHandleCallEmitsOneEvent) {
    std::string id = m->spawn("t", JobKind::RecipeStep, [](JobHandle& j) -> Result<json> {
        j.set_stage("a", 1);
        // The same stage name again still counts as an event of its own; nothing is merged or
        // skipped.
        j.set_stage("a", 2);
        for (int i = 0; i < 1000; ++i) j.append_log("line " + std::to_string(i));
        j.set_result(json{{"x", 1}});
        j.set_error("noted");
        return json::object();
    });
    auto s = finished(*m, id);
    // The snapshot can already be done while the final event is still on its way, so the count
    // waits for idle.
    ASSERT_TRUE(m->wait_until_idle(std::chrono::seconds(10)));
    // pending, running, 2 stages, 1000 logs, result, error, done
    EXPECT_EQ(events_of(h, id).size(), 1007u);
    EXPECT_EQ(s.payload["logs"].size(), 1000u) << "logs are not capped";
    // set_result stores its value under the result key, unlike an object returned by the work,
    // whose keys are merged into the top level of the payload.
    EXPECT_EQ(s.payload["result"], json({{"x", 1}}));
    EXPECT_EQ(s.status, JobStatus::Done) << "set_error alone does not fail the job";
}

TEST_F(JobManagerTest, FifthJobWaitsForAPermit) {
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(m->spawn("t", JobKind::Peaks, gate.work()));
    // The four must hold their permits before the fifth is spawned; otherwise the fifth could
    // start ahead of one of them.
    for (auto& id : ids) ASSERT_TRUE(wait_until(*m, id, [](auto& s) { return s.status == JobStatus::Running; }));
    std::string fifth = m->spawn("t", JobKind::Peaks, second.work());
    // Leaves the fifth job time to start if it wrongly could; without a pause the checks below
    // might pass too early.
    m->wait_for_change(std::chrono::milliseconds(100));
    auto pending = m->get_snapshot(fifth);
    EXPECT_EQ(pending->status, JobStatus::Pending);
    EXPECT_FALSE(pending->started_at);
    // The counter rises when the work is entered, so 0 shows that the work itself has not begun,
    // beyond what the status says.
    EXPECT_EQ(second.started, 0);

    gate.open();
    // The second gate still holds the fifth job, so it stays in the running state and cannot slip
    // on to done before it is seen.
    ASSERT_TRUE(wait_until(*m, fifth, [](auto& s) { return s.status == JobStatus::Running; }));
    EXPECT_TRUE(m->get_snapshot(fifth)->started_at);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The snapshot turns running before the event is sure to be recorded, so the event list is
    // polled until the deadline.
    while (events_of(h, fifth).back()["status"] != "running" && std::chrono::steady_clock::now() < deadline)
        m->wait_for_change(std::chrono::milliseconds(20));
    EXPECT_EQ(events_of(h, fifth).back()["status"], "running") << "turning running is emitted";
    second.open();
    finished(*m, fifth);
}

// A permit count of 0 taken literally would leave the job pending for good, and finished would
// fail after ten seconds.
TEST(JobManager, ZeroPermitsStillRunsOneJob) {
    platform::Runtime runtime;
    platform::App app(runtime);
    JobManager m(app, 0);
    auto s = finished(m, m.spawn("t", JobKind::Peaks, [](JobHandle&) -> Result<json> { return json(1); }));
    EXPECT_EQ(s.status, JobStatus::Done);
    // The manager is a local here, without the fixture's teardown, so the test itself waits for
    // the job's task to end before the manager and the application go.
    EXPECT_TRUE(m.wait_until_idle(std::chrono::seconds(10)));
}

TEST_F(JobManagerTest, CancellingAPendingJobMeansItsWorkNeverRuns) {
    std::vector<std::string> blockers;
    for (int i = 0; i < 4; ++i) blockers.push_back(m->spawn("t", JobKind::Peaks, gate.work()));
    // With all four permits taken, the victim is sure to be pending when it is cancelled.
    for (auto& id : blockers) ASSERT_TRUE(wait_until(*m, id, [](auto& s) { return s.status == JobStatus::Running; }));
    // The work holds this by reference; it would be set if the cancelled job were run after all.
    std::atomic<bool> ran = false;
    std::string victim = m->spawn("t", JobKind::Peaks, [&](JobHandle&) -> Result<json> { ran = true; return json(1); });
    ASSERT_TRUE(m->cancel(victim));
    // Read without waiting: the pending event has been recorded by the time spawn returns, and the
    // cancelled one by the time cancel returns.
    auto ev = events_of(h, victim);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1]["status"], "cancelled");
    EXPECT_FALSE(ev[1]["endedAt"].is_null());

    gate.open();
    for (auto& id : blockers) finished(*m, id);
    // Four more jobs take every permit in turn: the victim's task has had its permit by then.
    for (int i = 0; i < 4; ++i) finished(*m, m->spawn("t", JobKind::Peaks, [](JobHandle&) -> Result<json> { return json(1); }));
    // Checked only after the permits have gone round, since a check right after the cancel would
    // prove nothing about a later start.
    EXPECT_FALSE(ran);
    EXPECT_EQ(m->get_snapshot(victim)->status, JobStatus::Cancelled);
    // A job cancelled while pending has an end time but no start time.
    EXPECT_FALSE(m->get_snapshot(victim)->started_at);
}

TEST_F(JobManagerTest, CancellingARunningJobDropsItsOutcome) {
    std::string id = m->spawn("t", JobKind::RecipeStep, [&](JobHandle& j) -> Result<json> {
        (void)gate.work()(j);  // only its wait for the gate matters; this job answers for itself
        j.set_stage("after cancel", 70);  // still applies and emits
        return json{{"result_key", 1}};
    });
    ASSERT_TRUE(wait_until(*m, id, [](auto& s) { return s.status == JobStatus::Running; }));
    // The work is still held at its gate, so the cancel is sure to come before the stage and the
    // return value.
    ASSERT_TRUE(m->cancel(id));
    gate.open();
    ASSERT_TRUE(m->wait_until_idle(std::chrono::seconds(10)));
    // The end of the work emits once more, still cancelled.
    auto ev = events_of(h, id);
    // pending, running and cancelled (these two in either order: two threads emit them), the
    // stage, the end.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_TRUE(ev[1]["status"] == "cancelled" || ev[2]["status"] == "cancelled");
    EXPECT_EQ(ev[3]["payload"]["stage"], "after cancel");
    // A handle call after the cancel changes the payload but does not bring the job back to
    // running.
    EXPECT_EQ(ev[3]["status"], "cancelled");
    EXPECT_EQ(ev[4]["status"], "cancelled");
    // The object returned by the work is dropped, so its key must not have been merged in.
    EXPECT_FALSE(ev[4]["payload"].contains("result_key"));
}

// A cancelled job's ffmpeg children end at once, with what they started, wherever the work ran
// them, and give their gate permits back; the work then finds it cannot start another.
TEST_F(JobManagerTest, CancellingARunningJobEndsItsChildrenAndFreesTheirPermits) {
    using namespace std::chrono_literals;
    testing_support::FakePrograms fake;
    testing_support::TempDir d;
    // Each run's own child writes its id (whole, by a rename) and sleeps; the run waits for it.
    fake.add("ffmpeg", "p=" + d.path() + "/$1; sleep 60 & echo $! > $p.new; mv $p.new $p; wait");
    // Shared by the work through a reference, so the test waits for idle before this goes out of
    // scope.
    FfmpegGate ffmpeg;
    // Carries the outcome of the third ffmpeg call out of the work, whose own result is dropped by
    // the cancel.
    std::promise<Result<platform::ProcessOutput>> later;
    std::string id = m->spawn("t", JobKind::RecipeStep, [&](JobHandle&) -> Result<json> {
        // Starts one child from another thread of the runtime while the work's own thread runs the
        // other, so the cancel has to reach both.
        auto other = h.app().runtime().run_blocking([&] { return ffmpeg.output(ffmpeg_command({"b"})); });
        (void)ffmpeg.output(ffmpeg_command({"a"}));
        (void)other.get();
        // Reached only after the first two calls have returned, which in this test happens because
        // the cancel ended them.
        later.set_value(ffmpeg.output(ffmpeg_command({"c"})));
        return json::object();
    });
    // These are the ids of the sleeping grandchildren, not of the ffmpeg scripts. Once both files
    // exist, both runs are under way and hold their permits.
    const int a = testing_support::read_pid_file(d.path() + "/a", 10s), b = testing_support::read_pid_file(d.path() + "/b", 10s);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ffmpeg.free_permits(), 0u);
    ASSERT_TRUE(m->cancel(id));
    // The sleep lasts 60 seconds and this waits at most 10, so the process must have been ended
    // and did not just finish.
    EXPECT_TRUE(testing_support::wait_until_ended(a, 10s));
    EXPECT_TRUE(testing_support::wait_until_ended(b, 10s));
    ASSERT_TRUE(m->wait_until_idle(10s));
    EXPECT_EQ(ffmpeg.free_permits(), 2u);
    // The third call never became a process: the gate answers with an error of its own, although
    // both permits are free again.
    auto refused = later.get_future().get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to execute ffmpeg: ffmpeg was not started: its work was given up");
    EXPECT_EQ(m->get_snapshot(id)->status, JobStatus::Cancelled);
}

TEST_F(JobManagerTest, CancelRefusals) {
    std::string done = m->spawn("t", JobKind::Peaks, [](JobHandle&) -> Result<json> { return json::object(); });
    std::string failed = m->spawn("t", JobKind::Peaks, [](JobHandle&) -> Result<json> { return fail("x"); });
    finished(*m, done);
    finished(*m, failed);
    struct Case { std::string id; std::string error; };
    const Case cases[] = {
        {done, "job already finished"},               // done is final
        {failed, "job already finished"},             // failed is final
        {"job_nope", "job not found: job_nope"},      // unknown id named
    };
    for (const auto& c : cases) {
        // Empty for the unknown id, which is why the comparison below is guarded.
        auto before = m->get_snapshot(c.id);
        auto r = m->cancel(c.id);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error(), c.error);
        if (before) {
            // Compared as JSON, so a refused cancel that touched the status, the payload or a time
            // would show up.
            EXPECT_EQ(snapshot_to_json(*m->get_snapshot(c.id)), snapshot_to_json(*before)) << "unchanged";
        }
    }
    // Held by the gate, so the job cannot finish by itself before the two cancels.
    std::string running = m->spawn("t", JobKind::Peaks, gate.work());
    EXPECT_TRUE(m->cancel(running));
    EXPECT_TRUE(m->cancel(running)) << "cancelling twice succeeds";
    gate.open();
}

TEST_F(JobManagerTest, PruningKeepsTheNewestEightyFinishedPerOwner) {
    auto finished_snapshot = [](std::string id, std::string owner, std::int64_t ended) {
        JobSnapshot s;
        s.id = std::move(id);
        s.transcript_id = std::move(owner);
        s.status = JobStatus::Done;
        s.queued_at = 1;
        s.ended_at = ended;
        return s;
    };
    // End times run from 1000 to 1099. Each insert cuts first and adds afterwards, so from the
    // 82nd on one old job goes each time: after old99 the list holds old19 to old99, 81 jobs.
    for (int i = 0; i < 100; ++i) m->insert_snapshot(finished_snapshot("old" + std::to_string(i), "a", 1000 + i));
    JobSnapshot queued_only;  // finished without endedAt: sorted by queuedAt
    queued_only.id = "q";
    queued_only.transcript_id = "a";
    queued_only.status = JobStatus::Cancelled;
    queued_only.queued_at = 5000;
    // This insert drops old19 and adds "q", which leaves 81 finished jobs again.
    m->insert_snapshot(queued_only);
    // Another owner with far earlier end times, 0 to 89. Were the limit shared between owners,
    // these would be the first to go.
    for (int i = 0; i < 90; ++i) m->insert_snapshot(finished_snapshot("b" + std::to_string(i), "b", i));
    JobSnapshot pending;
    pending.id = "p";
    pending.transcript_id = "a";
    pending.queued_at = 0;
    // The last cut for "a" drops old20, leaving old21 to old99 and "q", which makes 80 finished
    // jobs; the new one brings the list to 81.
    m->insert_snapshot(pending);

    auto list_a = m->list_for_transcript("a");
    // Each insert first cuts the owner's finished jobs to 80: of the 101 finished, the 21 with the
    // oldest key went ("q" has no endedAt and counts by its late queuedAt).
    EXPECT_EQ(list_a.size(), 81u);
    EXPECT_FALSE(m->get_snapshot("old20"));
    EXPECT_TRUE(m->get_snapshot("old21"));
    EXPECT_TRUE(m->get_snapshot("q"));
    EXPECT_EQ(m->list_for_transcript("b").size(), 81u) << "pruned only on its own inserts, down to 80 + new";
    EXPECT_TRUE(m->list_for_transcript("nobody").empty());
}

TEST_F(JobManagerTest, HundredFinishedJobsLoseTheirTwentyOldestOnTheNextRegistration) {
    std::vector<std::string> ids;
    // None of these can finish while the gate is shut, so registering a hundred of them prunes
    // nothing. At most four run at a time; the rest wait for a permit.
    for (int i = 0; i < 100; ++i) ids.push_back(m->spawn("owner", JobKind::Peaks, gate.work()));
    std::string elsewhere = m->spawn("other", JobKind::Peaks, [](JobHandle&) -> Result<json> { return json(1); });
    gate.open();
    for (auto& id : ids) finished(*m, id);
    finished(*m, elsewhere);
    ASSERT_EQ(m->list_for_transcript("owner").size(), 100u) << "finishing prunes nothing";
    // The gate is open by now, so this job may run at once. The count is 81 whether or not it has
    // ended: the cut to 80 comes at registration, before the job is added.
    std::string next = m->spawn("owner", JobKind::Peaks, gate.work());
    EXPECT_EQ(m->list_for_transcript("owner").size(), 81u);
    EXPECT_TRUE(m->get_snapshot(next));
    EXPECT_TRUE(m->get_snapshot(elsewhere)) << "other owners untouched";
}

TEST_F(JobManagerTest, ExactlyEightyFinishedAreKept) {
    // Before each of these inserts there are at most 79 finished jobs, so the loop itself prunes
    // nothing.
    for (int i = 0; i < 80; ++i) {
        JobSnapshot s;
        s.id = "f" + std::to_string(i);
        s.transcript_id = "a";
        s.status = JobStatus::Failed;
        s.ended_at = i;
        m->insert_snapshot(s);
    }
    JobSnapshot extra;
    extra.id = "new";
    extra.transcript_id = "a";
    m->insert_snapshot(extra);
    // With exactly 80 finished jobs the cut removes none, so all of them stay beside the new one.
    // A limit that was off by one would give 80 here.
    EXPECT_EQ(m->list_for_transcript("a").size(), 81u);
}

TEST_F(JobManagerTest, PrecompletedJobIsDoneAtOnce) {
    std::string id = m->spawn_precompleted("recipe", JobKind::RecipeStep, json{{"file_path", "/x"}});
    auto s = m->get_snapshot(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, JobStatus::Done);
    EXPECT_EQ(s->pct, 100);
    EXPECT_EQ(s->payload, json({{"file_path", "/x"}}));
    // Queued, started and ended carry the same time, so such a job shows no waiting or running
    // time.
    EXPECT_EQ(s->started_at, s->queued_at);
    EXPECT_EQ(s->ended_at, s->queued_at);
    // Only one event is sent, with no pending or running step before it, so a listener must not
    // count on seeing those.
    EXPECT_EQ(events_of(h, id).size(), 1u);
}

TEST_F(JobManagerTest, MergePayload) {
    // Each case merges value into payload. In the shallow case the key "b" goes from {"x": 1} to
    // {"y": 2} and "x" is lost, while "a", which the value does not name, is kept.
    struct Case { json payload, value, merged; };
    const Case cases[] = {
        {{{"a", 1}}, nullptr, {{"a", 1}}},                                  // null changes nothing
        {{{"a", 1}, {"b", {{"x", 1}}}}, {{"b", {{"y", 2}}}}, {{"a", 1}, {"b", {{"y", 2}}}}},  // shallow: nested replaced
        {{{"a", 1}}, json::array({1}), json::array({1})},                   // non-object replaces whole
        {json("s"), {{"a", 1}}, {{"a", 1}}},                                // into a non-object payload
    };
    for (const auto& c : cases) {
        // The merge changes its first argument in place and the cases are const, so it works on a
        // copy.
        json p = c.payload;
        merge_payload_into(p, c.value);
        EXPECT_EQ(p, c.merged);
    }
}
