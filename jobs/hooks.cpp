#include "jobs/hooks.hpp"

namespace jobs {
void register_job_state(platform::App&) {}
}  // namespace jobs
