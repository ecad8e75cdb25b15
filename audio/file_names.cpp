/*
 * Reduces a path to its file name's stem, answering nothing when the path ends in a separator or
 * dots, or when the stem is not valid UTF-8.
 */
#include "audio/file_names.hpp"

#include <filesystem>

#include "platform/json.hpp"

namespace audio {
std::optional<std::string> usable_stem(const std::string& path) {
    std::filesystem::path name = std::filesystem::path(path).filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string stem = name.stem().string();
    if (stem.empty() || !platform::is_valid_utf8(stem)) return std::nullopt;
    return stem;
}
}  // namespace audio
