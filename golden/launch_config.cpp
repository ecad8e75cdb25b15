#include "golden/launch_config.hpp"

#include "platform/golden_mode.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"

namespace golden {
platform::json golden_launch_config() {
    const std::string request = platform::env_var("TAVIK_GOLDEN_REQUEST").value_or("");
    if (platform::trim_white_space(request).empty()) return nullptr;
    if (!platform::is_golden_run() && !platform::exists_following_links(request)) return nullptr;
    platform::log::info(platform::log::tags::kGolden, "launch config request_path=" + request);
    return platform::json{{"requestPath", request}};
}
}  // namespace golden
