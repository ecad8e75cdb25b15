/*
 * Lists one directory level into a vector of paths, giving up with an error if the directory can't
 * be opened, and filters each entry by file type and then by extension.
 */
#include "audio/trm_listing.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/json.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"

namespace audio {
namespace fs = std::filesystem;

Result<std::vector<std::string>> list_trm_files_in_directory(const std::string& dir_path) {
    std::error_code ec;
    if (!fs::is_directory(dir_path, ec)) return fail("Path is not a directory");
    fs::directory_iterator it(dir_path, ec);
    if (ec) return fail("Failed to read directory: " + platform::os_error_text(ec));
    std::vector<std::string> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        std::error_code type_ec;
        if (!fs::is_regular_file(p, type_ec)) continue;
        // The extension includes its dot and is lowercased first, so "HEARING.TRM" passes, while a
        // file named just ".trm" has no extension and is skipped.
        if (platform::ascii_lower(p.extension().string()) != ".trm") continue;
        found.push_back(platform::lossy_utf8(p.string()));
    }
    std::sort(found.begin(), found.end());
    return found;
}
}  // namespace audio
