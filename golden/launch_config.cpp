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
    const bool golden = platform::is_golden_run();
    // In golden-run mode the interface learns of the run even without a request path: it then
    // looks for the request among its served files.
    if (!golden && platform::trim_white_space(request).empty()) return nullptr;
    if (!golden && !platform::exists_following_links(request)) return nullptr;
    platform::log::info(platform::log::tags::kGolden, "launch config request_path=" + request);
    return platform::json{{"requestPath", request}};
}
}  // namespace golden
