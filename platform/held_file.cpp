/*
 * Keeps a descriptor and the status taken from it at opening, then compares both the descriptor
 * and the path against that status. The descriptor pins the inode, so its number cannot be reused
 * by another file meanwhile.
 */
#include "platform/held_file.hpp"

#include <cerrno>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace platform {
namespace {
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
}  // namespace

Result<HeldFile> HeldFile::open(const std::string& path) {
    const int fd = TRY(open_regular_file(path));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since ::close may change errno.
        const int err = errno;
        ::close(fd);
        return fail(os_error_text(err));
    }
    return HeldFile(path, fd, st);
}

HeldFile::HeldFile(HeldFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_), opened_(other.opened_) {
    // Leaves the moved-from object nothing to close, so the descriptor is closed once.
    other.fd_ = -1;
}

HeldFile::~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldFile::unchanged() const {
    // The open file catches a rewrite in place, the name a replacement by another file.
    struct stat held {}, named {};
    return ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && same_file(held, opened_) &&
           same_file(named, opened_);
}
}  // namespace platform
