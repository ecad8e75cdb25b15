#pragma once
#include <string>

#include "platform/result.hpp"

namespace desktop {
// The whole content of a file. The error is the system's cause alone ("No such file or directory
// (os error 2)"); callers put their own words in front.
Result<std::string> read_file_bytes(const std::string& path);
}  // namespace desktop
