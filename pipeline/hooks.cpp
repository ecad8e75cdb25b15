#include "pipeline/hooks.hpp"

#include <fmt/format.h>

#include "pipeline/replicate_client.hpp"
#include "pipeline/replicate_credentials.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"

namespace pipeline {
void log_replicate_config_status() {
    // Nothing would record the line: spare the start-up a database and secret-service read.
    if (!platform::log::installed()) return;
    // Unreadable settings count as the defaults: no stored token, so the source is env or none.
    auto stored = stored_replicate_token_set();
    auto status = config_status_of(stored && *stored, std::nullopt);
    platform::log::info(platform::log::tags::kEnv, fmt::format("Replicate token configured={} source={}", status.configured,
                                    status.source));
}
}  // namespace pipeline
