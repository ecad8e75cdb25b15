#include "desktop/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/file_bytes.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace desktop {
Result<std::string> read_utf8_file(const std::string& path, std::uint64_t max_bytes) {
    std::string text = TRY(read_file_bytes(path, max_bytes));
    if (!platform::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Status write_whole_file(const std::string& path, const std::string& bytes) {
    // Opened without blocking and without truncating, so that a pipe (which would wait for a
    // reader) or a device is refused before anything is written or cut.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return fail(errno == ENXIO ? std::string("not a regular file") : platform::os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        const int err = S_ISREG(st.st_mode) ? errno : 0;
        ::close(fd);
        return fail(err ? platform::os_error_text(err) : std::string("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            const int err = errno;
            ::close(fd);
            return fail(platform::os_error_text(err));
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0) return fail(platform::os_error_text(errno));
    return {};
}
}  // namespace desktop
