#pragma once
// Names a writer makes from a user's own: they fit a file system's limit whatever the user's name.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
// The most bytes a file system holds in one file name.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// "{stem}{suffix}", the stem cut (between characters) so that the name fits in kMaxFileNameBytes;
// `suffix` is the writer's own and short. A name made from a user's long name still exists.
std::string fitted_file_name(std::string_view stem, std::string_view suffix);
}  // namespace platform
