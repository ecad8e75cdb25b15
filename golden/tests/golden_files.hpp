#pragma once
// The golden result files a test's operations left under its private HOME.
#include <filesystem>
#include <string>
#include <vector>

#include "store/paths.hpp"

namespace golden_testing {
// Every golden_ffmpeg_*.json below the application data folder, sorted.
inline std::vector<std::string> golden_files() {
    std::vector<std::string> found;
    auto root = store::tavik_app_data_dir();
    std::error_code ec;
    if (!root || !std::filesystem::exists(*root, ec)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*root, ec))
        if (e.path().filename().string().starts_with("golden_ffmpeg_")) found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
}
}  // namespace golden_testing
