#include "desktop/file_bytes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace desktop {
Result<std::string> read_file_bytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    std::string bytes;
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(platform::os_error_text(err));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}
}  // namespace desktop
