#pragma once
// Per-user desktop registration of the application's file types: a shared-mime-info package and a
// desktop entry per extension under the user's data folder, then a refresh of both caches.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace desktop::file_association {
struct FileType {
    const char* extension;
    const char* mime_type;
    const char* comment;
};

inline constexpr FileType kFileTypes[] = {
    {"tavik", "application/x-tavik-package", "TAVIK open transcript container"},
    {"trm", "audio/aac", "TRM court recorder audio"},
};

// The executable as a desktop-entry Exec argument: quoted when it holds a reserved character, with
// the format's escapes, so a path with a space still launches.
std::string exec_argument(std::string_view executable);

// The two files' texts for one type and executable.
std::string mime_package_text(const FileType& type);
std::string desktop_entry_text(const FileType& type, std::string_view executable);

// Writes both files unless the desktop entry already launches this executable, then refreshes the
// caches. `executable` is the running program's path.
Status register_extension_for(const FileType& type, const std::string& executable);
// The same for the running executable.
Status register_extension(const FileType& type);

// Runs "update-mime-database" and "update-desktop-database" on the user's folders; failures are
// only logged.
void refresh_linux_mime_caches(const std::string& home);
}  // namespace desktop::file_association
