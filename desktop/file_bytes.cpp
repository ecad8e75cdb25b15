/*
 * Loads a regular file into memory under a byte limit, checked against the size of the opened file
 * and again as the bytes arrive.
 */
#include "desktop/file_bytes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace desktop {
// Whole division, so a limit of one and a half kMiB would read "1 MB".
std::string size_limit_text(std::uint64_t bytes) { return fmt::format("{} MB", bytes / kMiB); }

Result<std::string> read_file_bytes(const std::string& path, std::uint64_t max_bytes) {
    platform::Fd file{TRY(platform::open_regular_file(path))};
    struct stat st {};
    // Asks the open descriptor, not the path, so the size belongs to the very file being read.
    if (::fstat(file.fd, &st) != 0) return fail(platform::os_error_text(errno));
    const std::string too_large = "the file is larger than the " + size_limit_text(max_bytes) + " limit";
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(platform::os_error_text(errno));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        // One read adds at most 64 KiB, which bounds how far the content can pass the limit.
        if (bytes.size() > max_bytes) return fail(too_large);  // it grew while being read
    }
    return bytes;
}
}  // namespace desktop
