#pragma once
#include "platform/app.hpp"

namespace jobs {
// Registers the job registry (4 running jobs) and the ffmpeg gate (2 permits) as shared state.
void register_job_state(platform::App& app);
}  // namespace jobs
