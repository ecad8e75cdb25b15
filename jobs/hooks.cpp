/*
 * Creates one JobManager and one FfmpegGate and hands both to the application to manage.
 */
#include "jobs/hooks.hpp"

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"

namespace jobs {
void register_job_state(platform::App& app) {
    app.manage(std::make_shared<JobManager>(app, JobManager::kRunningJobs));
    app.manage(std::make_shared<FfmpegGate>(FfmpegGate::kPermits));
}
}  // namespace jobs
