/*
 * Keeps the table of background jobs and runs their work on the application's runtime. JobManager
 * and JobHandle are thin fronts that share one JobRegistry, whose mutex guards the job table, the
 * child scopes and the task count. A spawned job is stored as pending, announced, counted and
 * queued; its task then waits for a permit, turns it running, calls the work and records the
 * outcome. Changes follow one order: alter the snapshot under the lock, wake the waiters, then
 * emit a copy. Cancelled is final here: the task checks for it before each status change.
 */
#include "jobs/job_manager.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <unordered_map>

#include "platform/child_scope.hpp"
#include "platform/runtime.hpp"
#include "platform/semaphore.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"

namespace jobs {
namespace {
constexpr const char* kProgressEvent = "tavik:job:progress";
constexpr std::size_t kFinishedKeptPerOwner = 80;

struct KindName {
    JobKind kind;
    const char* wire;
};
// Each JobKind needs a row, because kind_wire_name dereferences the search result without testing
// for the end. The same holds for JobStatus and kStatusNames.
constexpr KindName kKindNames[] = {
    {JobKind::AudioPrep, "audioPrep"},     {JobKind::Peaks, "peaks"},
    {JobKind::ChannelSplit, "channelSplit"}, {JobKind::Ffprobe, "ffprobe"},
    {JobKind::LibraryCopy, "libraryCopy"}, {JobKind::RecipeStep, "recipeStep"},
    {JobKind::WhisperxPrediction, "whisperxPrediction"}, {JobKind::ActivityScan, "activityScan"},
};

struct StatusName {
    JobStatus status;
    const char* wire;
    const char* display;
};
constexpr StatusName kStatusNames[] = {
    {JobStatus::Pending, "pending", "Pending"}, {JobStatus::Running, "running", "Running"},
    {JobStatus::Done, "done", "Done"},          {JobStatus::Failed, "failed", "Failed"},
    {JobStatus::Cancelled, "cancelled", "Cancelled"},
};

const StatusName& status_name(JobStatus s) {
    return *std::find_if(std::begin(kStatusNames), std::end(kStatusNames), [&](auto& n) { return n.status == s; });
}
}  // namespace

std::string_view kind_wire_name(JobKind kind) {
    return std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](auto& n) { return n.kind == kind; })->wire;
}
std::string_view status_wire_name(JobStatus status) { return status_name(status).wire; }
std::string_view status_display_name(JobStatus status) { return status_name(status).display; }
bool is_finished(JobStatus s) { return s == JobStatus::Done || s == JobStatus::Failed || s == JobStatus::Cancelled; }

platform::ordered_json snapshot_to_json(const JobSnapshot& s) {
    platform::ordered_json j;
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // fields sent.
    j["id"] = s.id;
    j["transcriptId"] = s.transcript_id;
    j["kind"] = kind_wire_name(s.kind);
    j["status"] = status_wire_name(s.status);
    j["pct"] = s.pct;
    j["payload"] = s.payload;
    j["queuedAt"] = s.queued_at;
    j["startedAt"] = platform::or_null(s.started_at);
    j["endedAt"] = platform::or_null(s.ended_at);
    return j;
}

void merge_payload_into(json& payload, const json& value) {
    if (value.is_null()) return;
    if (payload.is_object() && value.is_object()) {
        // {"stage":"x","n":1} merged with {"n":2} gives {"stage":"x","n":2}.
        for (auto it = value.begin(); it != value.end(); ++it) payload[it.key()] = it.value();
        return;
    }
    payload = value;
}

// The shared registry behind every JobManager and JobHandle. The lock guards only short map work;
// it is never held while emitting, waiting for a permit or running work.
struct JobRegistry : std::enable_shared_from_this<JobRegistry> {
    // With no permits at all, every job would wait for ever.
    JobRegistry(platform::App& a, unsigned permits) : app(a), job_permits(std::max(permits, 1u)) {}

    platform::App& app;
    platform::Semaphore job_permits;
    // Guards jobs, children and tasks_under_way. It is not recursive, so code that holds it must
    // not call a member that locks it again.
    mutable std::mutex mu;
    mutable std::condition_variable changed;
    std::unordered_map<std::string, JobSnapshot> jobs;
    // The children of each running job's work, ended when the job is cancelled.
    std::unordered_map<std::string, std::shared_ptr<platform::ChildScope>> children;
    // Spawned tasks that have not finished, pending ones included. Jobs stored by
    // spawn_precompleted or insert_snapshot are not counted.
    int tasks_under_way = 0;

    // Applies `change` to one job under the lock; false when no job has that id.
    template <class F>
    bool update(const std::string& id, F&& change) {
        {
            std::lock_guard lk(mu);
            auto it = jobs.find(id);
            if (it == jobs.end()) return false;
            // Runs under the lock, so `change` may also touch the other guarded members, as
            // run_steps does with children, but must not call update or emit.
            change(it->second);
        }
        changed.notify_all();
        return true;
    }

    // Copies the snapshot under the lock and emits it after releasing it. An emission failure is
    // not the job's failure.
    void emit(const std::string& id) {
        std::optional<JobSnapshot> copy;
        {
            std::lock_guard lk(mu);
            auto it = jobs.find(id);
            if (it == jobs.end()) return;
            copy = it->second;
        }
        try {
            app.emit(kProgressEvent, json(snapshot_to_json(*copy)));
        } catch (...) {
        }
    }

    void update_and_emit(const std::string& id, auto&& change) {
        // The lock is dropped between the two calls, so the event may already show a later change
        // made by another thread.
        if (update(id, change)) emit(id);
    }

    bool is_cancelled(const std::string& id) const {
        std::lock_guard lk(mu);
        auto it = jobs.find(id);
        // An unknown id reads as not cancelled.
        return it != jobs.end() && it->second.status == JobStatus::Cancelled;
    }

    void insert(JobSnapshot snapshot) {
        {
            std::lock_guard lk(mu);
            // Pruning comes before the insertion, so an owner can hold 81 finished jobs just after
            // a finished one is added.
            prune_finished_of(snapshot.transcript_id);
            // Copied first, because the snapshot that holds the id is moved in the same call.
            std::string id = snapshot.id;
            jobs.insert_or_assign(std::move(id), std::move(snapshot));
        }
        changed.notify_all();
    }

    // The caller must hold the lock. Pending and running jobs are never removed, nor are those of
    // other owners.
    void prune_finished_of(const std::string& owner) {
        std::vector<std::pair<std::int64_t, std::string>> finished;
        for (const auto& [id, s] : jobs)
            if (s.transcript_id == owner && is_finished(s.status)) finished.emplace_back(s.ended_at.value_or(s.queued_at), id);
        if (finished.size() <= kFinishedKeptPerOwner) return;
        std::stable_sort(finished.begin(), finished.end(), [](auto& a, auto& b) { return a.first < b.first; });
        // The oldest ends come first after the sort: of 83 finished jobs, the first 3 are erased.
        for (std::size_t i = 0; i < finished.size() - kFinishedKeptPerOwner; ++i) jobs.erase(finished[i].second);
    }

    // The task every spawned job runs: wait for a permit, turn running, run the work, record its
    // outcome unless the job was cancelled meanwhile.
    static void run(std::shared_ptr<JobRegistry> self, std::string id, JobWork work) {
        // The count drops only after the last event has been emitted; wait_until_idle relies on
        // this order.
        run_steps(*self, id, work);
        {
            std::lock_guard lk(self->mu);
            --self->tasks_under_way;
        }
        self->changed.notify_all();
    }

    static void run_steps(JobRegistry& self, const std::string& id, JobWork& work) {
        // A job cancelled while still queued ends here without waiting for a permit.
        if (self.is_cancelled(id)) return;
        auto permit = self.job_permits.acquire();
        // Stays false when the job was cancelled during the wait for a permit or is no longer in
        // the table. The return below then gives the permit back through its destructor.
        bool started = false;
        auto scope = std::make_shared<platform::ChildScope>();
        self.update(id, [&](JobSnapshot& s) {
            if (s.status == JobStatus::Cancelled) return;
            s.status = JobStatus::Running;
            s.started_at = platform::unix_millis_now();
            // Stored in the same locked step that sets Running, so cancel never finds a running
            // job whose work has yet to start without its scope.
            self.children[id] = scope;
            started = true;
        });
        if (!started) return;
        self.emit(id);

        Result<json> outcome;
        {
            JobHandle handle(id, self.shared_from_this());
            // Bound for just as long as the work runs, so that the children it starts belong to
            // the scope cancel can end.
            platform::ChildScope::Binding bound(scope);
            try {
                outcome = work(handle);
            } catch (const std::exception& e) {
                // A std::exception from the work fails the job with its text, just as a returned
                // error does.
                outcome = fail(e.what());
            }
        }
        {
            std::lock_guard lk(self.mu);
            // Once the work has returned there is nothing left to end, so a later cancel finds no
            // scope and only sets the status.
            self.children.erase(id);
        }
        // Give the permit back before recording the end, so a waiting job can start at once.
        permit.release();
        std::int64_t now = platform::unix_millis_now();
        self.update(id, [&](JobSnapshot& s) {
            // A cancel that came first keeps its status and end time, and the outcome is dropped.
            if (s.status == JobStatus::Cancelled) return;
            s.ended_at = now;
            if (outcome) {
                s.status = JobStatus::Done;
                s.pct = 100;
                // Merged into what the work left in the payload, so its stage and logs survive
                // unless the result has the same keys. A null result changes nothing.
                merge_payload_into(s.payload, *outcome);
            } else {
                s.status = JobStatus::Failed;
                // Replaces an "error" that set_error stored earlier. A payload that is not an
                // object is replaced whole by this one.
                merge_payload_into(s.payload, json{{"error", outcome.error()}});
            }
        });
        // Also reached by a job cancelled while running, which is therefore announced a second
        // time.
        self.emit(id);
    }
};

JobHandle::JobHandle(std::string id, std::shared_ptr<JobRegistry> registry)
    : id_(std::move(id)), registry_(std::move(registry)) {}

void JobHandle::set_stage(std::string_view stage, float pct) {
    registry_->update_and_emit(id_, [&](JobSnapshot& s) {
        s.pct = std::clamp(pct, 0.0f, 100.0f);
        // With a payload that is not an object the stage is dropped, but pct still moves and the
        // event still goes out.
        if (s.payload.is_object()) s.payload["stage"] = stage;
    });
}

void JobHandle::append_log(std::string line) {
    registry_->update_and_emit(id_, [&](JobSnapshot& s) {
        if (!s.payload.is_object()) return;
        // Indexing creates a null entry when "logs" is absent; that, or a value of another type,
        // is replaced by an empty array.
        json& logs = s.payload["logs"];
        if (!logs.is_array()) logs = json::array();
        logs.push_back(std::move(line));
    });
}

void JobHandle::set_result(json value) {
    registry_->update_and_emit(id_, [&](JobSnapshot& s) {
        // Stored under the key "result", whereas the value the work returns is merged into the top
        // level of the payload.
        if (s.payload.is_object()) s.payload["result"] = std::move(value);
    });
}

void JobHandle::set_error(std::string message) {
    registry_->update_and_emit(id_, [&](JobSnapshot& s) {
        if (s.payload.is_object()) s.payload["error"] = std::move(message);
    });
}

JobManager::JobManager(platform::App& app, unsigned permits) : registry_(std::make_shared<JobRegistry>(app, permits)) {}

std::string JobManager::spawn(std::string owner, JobKind kind, JobWork work) {
    return spawn_with_id("job_" + platform::uuid_v4(), std::move(owner), kind, json::object(), std::move(work));
}

// An id already in the table has its snapshot replaced, so the caller must pick one that is not in
// use.
std::string JobManager::spawn_with_id(std::string id, std::string owner, JobKind kind, json payload, JobWork work) {
    JobSnapshot s;
    s.id = id;
    s.transcript_id = std::move(owner);
    s.kind = kind;
    s.payload = std::move(payload);
    s.queued_at = platform::unix_millis_now();
    registry_->insert(std::move(s));
    // Emitted before the task is queued, so the pending event cannot come after the running one.
    registry_->emit(id);
    {
        std::lock_guard lk(registry_->mu);
        // Counted before queuing, so that the task's own decrement cannot come first.
        ++registry_->tasks_under_way;
    }
    // The task holds its own reference to the registry, which therefore outlives the JobManager if
    // need be. The lambda is mutable because it moves its captures out.
    registry_->app.runtime().spawn([reg = registry_, id, work = std::move(work)]() mutable {
        JobRegistry::run(std::move(reg), std::move(id), std::move(work));
    });
    return id;
}

std::string JobManager::spawn_precompleted(std::string owner, JobKind kind, json result) {
    JobSnapshot s;
    s.id = "job_" + platform::uuid_v4();
    s.transcript_id = std::move(owner);
    s.kind = kind;
    s.status = JobStatus::Done;
    s.pct = 100;
    s.payload = std::move(result);
    s.queued_at = platform::unix_millis_now();
    // All three times are equal, as nothing was queued or run.
    s.started_at = s.ended_at = s.queued_at;
    std::string id = s.id;
    registry_->insert(std::move(s));
    registry_->emit(id);
    return id;
}

// Unlike the spawn functions, this wakes waiters but emits no event.
void JobManager::insert_snapshot(JobSnapshot snapshot) { registry_->insert(std::move(snapshot)); }

std::optional<JobSnapshot> JobManager::get_snapshot(std::string_view id) const {
    std::lock_guard lk(registry_->mu);
    auto it = registry_->jobs.find(std::string(id));
    if (it == registry_->jobs.end()) return std::nullopt;
    return it->second;
}

std::vector<JobSnapshot> JobManager::list_for_transcript(std::string_view owner) const {
    std::vector<JobSnapshot> out;
    std::lock_guard lk(registry_->mu);
    for (const auto& [id, s] : registry_->jobs)
        if (s.transcript_id == owner) out.push_back(s);
    return out;
}

Status JobManager::cancel(std::string_view id_text) {
    std::string id(id_text);
    std::shared_ptr<platform::ChildScope> children;
    {
        std::lock_guard lk(registry_->mu);
        auto it = registry_->jobs.find(id);
        if (it == registry_->jobs.end()) return fail(fmt::format("job not found: {}", id));
        JobSnapshot& s = it->second;
        // A job already cancelled passes this check: it gets a new end time and another event, and
        // the call succeeds.
        if (s.status == JobStatus::Done || s.status == JobStatus::Failed) return fail("job already finished");
        s.status = JobStatus::Cancelled;
        s.ended_at = platform::unix_millis_now();
        // A pending job has no scope. The copied pointer keeps the scope alive after the lock is
        // released, even if the task erases its entry meanwhile.
        if (auto running = registry_->children.find(id); running != registry_->children.end()) children = running->second;
    }
    // The work's outcome is dropped, so its children stop now and give their gate permits back.
    if (children) children->end_all();
    registry_->changed.notify_all();
    registry_->emit(id);
    return {};
}

void JobManager::wait_for_change(std::chrono::milliseconds longest) const {
    std::unique_lock lk(registry_->mu);
    // Waits without a condition: it may wake for no reason, and a change made before the call is
    // not noticed. Callers must read the state again after it returns.
    registry_->changed.wait_for(lk, longest);
}

bool JobManager::wait_until_idle(std::chrono::milliseconds longest) const {
    std::unique_lock lk(registry_->mu);
    // The count is tested before waiting, so an idle registry returns true at once, and again at
    // the time limit. A job spawned afterwards is not covered by the answer.
    return registry_->changed.wait_for(lk, longest, [&] { return registry_->tasks_under_way == 0; });
}
}  // namespace jobs
