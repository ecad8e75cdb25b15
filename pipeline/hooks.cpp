#include "pipeline/hooks.hpp"

namespace pipeline {
void log_replicate_config_status() {}
}  // namespace pipeline
