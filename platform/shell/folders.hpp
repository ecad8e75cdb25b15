#pragma once
// The application's own folders on this desktop (XDG base directories, named by the identifier),
// and the part of them the web view keeps for itself.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::shell {
struct AppFolders {
    std::string config, data, cache, log;  // local data is the data folder here
    std::string webview_data, webview_cache;

    // The folders pages may read below; the web view's own ones are excluded from them.
    std::vector<std::string> readable_roots() const { return {config, data, cache, log}; }
};

Result<AppFolders> app_folders(std::string_view identifier);

// The canonical form of `path` when it lies in (or is) one of the readable roots and outside the
// web view's folders; symbolic links and ".." are resolved before the test.
Result<std::string> readable_path(const AppFolders& folders, std::string_view path);
}  // namespace platform::shell
