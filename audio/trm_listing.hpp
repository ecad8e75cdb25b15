#pragma once
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace audio {
// Full paths of the regular files (links followed) directly in `dir_path` whose extension is "trm"
// in any letter case, in ascending byte order. "Path is not a directory",
// "Failed to read directory: {}".
Result<std::vector<std::string>> list_trm_files_in_directory(const std::string& dir_path);
}  // namespace audio
