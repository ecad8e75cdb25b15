/*
 * Copies a source file into a per-user folder under the temporary directory. copy_file_to_uploads
 * prepares and checks the folder, derives the name, opens the source, claims a free target and
 * copies from descriptor to descriptor. In that order, a refused folder, name or source ends the
 * call before a target file is created. Failures travel as texts in a Result, which TRY hands on
 * to the caller.
 */
#include "desktop/uploads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <vector>

#include "desktop/file_names.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace desktop {
namespace {

// The folder is created 0700; one that already exists must be a real directory of this user, so
// nobody else can read the copies or plant a link in their place.
Result<int> open_private_dir(const std::string& path) {
    auto refuse = [](const std::string& why) { return fail("Failed to create uploads directory: " + why); };
    // EEXIST is the usual case from the second copy on; the checks below decide whether the
    // existing entry will do.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return refuse(platform::os_error_text(errno));
    // O_NOFOLLOW refuses a link as the last component. Owner and mode are then checked through the
    // descriptor, so they concern the directory that was opened, even if the path is changed
    // meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved first because lstat may overwrite errno; lstat only serves to pick a clearer
        // message.
        const int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return refuse(path + " is a symbolic link");
        if (err == ENOTDIR) return refuse(path + " is not a directory");
        return refuse(platform::os_error_text(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(path + " is owned by another user");
    }
    // Group and other bits are taken away: 0755 & 077 is 055, so the folder is narrowed to 0700,
    // while 0700 passes unchanged.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int err = errno;
        ::close(fd);
        return refuse(platform::os_error_text(err));
    }
    return fd;
}

Result<int> open_regular_source(const std::string& path) {
    // A source that cannot be opened fails with the system's text; anything but a regular file is
    // refused with its own sentence.
    auto regular = platform::open_regular_file(path);
    if (regular) return *regular;
    // The cases are told apart by their text, so rewording the error in open_regular_file would
    // send them to the general message below.
    if (regular.error() == "not a regular file" || regular.error() == platform::os_error_text(EISDIR))
        return fail(std::string("Failed to copy file: the source path is neither a regular file nor a symlink to a "
                                "regular file"));
    return fail("Failed to copy file: " + regular.error());
}

// Claims a free name for the copy: "<seconds>_<name>", else "<seconds>_<stem>_N<ext>".
Result<std::pair<std::string, int>> open_free_target(const std::string& dir, std::time_t seconds,
                                                     const std::string& name, mode_t mode) {
    const std::filesystem::path file(name);
    // The name is split so that a counter lands before the extension: "a.b.pdf" has the stem "a.b"
    // and the extension ".pdf".
    auto claimed = platform::claim_free_file(dir, fmt::format("{}_{}", seconds, file.stem().string()),
                                             file.extension().string());
    if (!claimed) return fail("Failed to copy file: " + platform::os_error_text(claimed.error()));
    // There is no O_CREAT, since the claim has already made the file.
    int fd = ::open(claimed->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail("Failed to copy file: " + platform::os_error_text(errno));
    ::fchmod(fd, mode);
    return std::pair{*claimed, fd};
}

}  // namespace

std::string uploads_dir_path() {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return (tmp / fmt::format("tavik_uploads-{}", ::geteuid())).string();
}

Result<std::string> copy_file_to_uploads(const std::string& source_path) {
    const std::string dir = uploads_dir_path();
    platform::Fd dir_fd(TRY(open_private_dir(dir)));
    auto raw_name = final_component(source_path);
    if (!raw_name) return fail("Invalid file path");
    platform::Fd source(TRY(open_regular_source(source_path)));
    struct stat st {};
    ::fstat(source.fd, &st);
    // Only permission bits are passed on: a source of mode 04755 asks for a copy of mode 0755.
    auto [copy_path, target_fd] =
        TRY(open_free_target(dir, std::time(nullptr), platform::lossy_utf8(*raw_name), st.st_mode & 0777));
    platform::Fd target(target_fd);
    if (auto copied = platform::copy_contents(source.fd, target.fd); !copied)
        return fail("Failed to copy file: " + copied.error());
    return copy_path;
}
}  // namespace desktop
