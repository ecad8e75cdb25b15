#pragma once
#include <optional>
#include <string>

namespace audio {
// The file name without its last extension ("a.tar.gz" gives "a.tar", ".hidden" stays whole), when
// the path ends in a file name and the stem is valid UTF-8.
std::optional<std::string> usable_stem(const std::string& path);
}  // namespace audio
