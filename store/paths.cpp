#include "store/paths.hpp"

#include <filesystem>

#include "platform/env.hpp"
#include "platform/os_error.hpp"

namespace store {
Result<std::string> tavik_app_data_dir() {
    auto home = platform::env_var("HOME");
    if (!home) return fail("No HOME env");
    return (std::filesystem::path(*home) / ".local" / "share" / "Kestrin").string();
}

Result<std::string> tavik_logs_dir() {
    std::string dir = TRY(tavik_app_data_dir()) + "/logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return dir;
}
}  // namespace store
