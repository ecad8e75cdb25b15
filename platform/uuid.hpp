#pragma once
#include <string>

namespace platform {
// A random UUID v4 in lower-case hyphenated form.
std::string uuid_v4();
bool is_uuid_v4(const std::string& text);
}  // namespace platform
