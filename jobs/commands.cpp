/*
 * Makes the job manager and the audio probe callable as commands. Each handler reads its arguments
 * from the call, passes them to the JobManager held in the app's state or to the probe, and turns
 * job snapshots into JSON for the reply.
 */
#include "jobs/commands.hpp"

#include "jobs/ffprobe.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/job_wait.hpp"

namespace jobs {
namespace {
Result<commands::Reply> jobs_status(const commands::Call& call) {
    // Starts as an array so that a transcript without jobs answers [] rather than null.
    commands::Reply list = commands::Reply::array();
    for (const auto& s : call.app.state<JobManager>()->list_for_transcript(call.args.str("transcriptId")))
        list.push_back(snapshot_to_json(s));
    return list;
}

Result<json> jobs_cancel(const commands::Call& call) {
    TRY_STATUS(call.app.state<JobManager>()->cancel(call.args.str("jobId")));
    return commands::ok_null();
}

Result<commands::Reply> wait_for_job(const commands::Call& call) {
    // `timeoutMs` is optional and is handed on as such, without a default chosen here.
    auto snapshot = TRY(wait_for_job_result(*call.app.state<JobManager>(), call.args.str("jobId"),
                                            call.args.opt_u64("timeoutMs")));
    return snapshot_to_json(snapshot);
}

Result<json> ffprobe(const commands::Call& call) { return ffprobe_audio(call.args.str("filePath")); }
}  // namespace

void register_commands(commands::HandlerTable& table) {
    table.add("jobs_status", jobs_status);
    table.add("jobs_cancel", jobs_cancel);
    table.add("wait_for_job_result", wait_for_job);
    table.add("ffprobe_audio", ffprobe);
}
}  // namespace jobs
