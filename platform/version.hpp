#pragma once
#include <string_view>

namespace platform {
// The application's own version ("2.3.7"), the project version of the build.
std::string_view app_version();
}  // namespace platform
