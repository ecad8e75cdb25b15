#include "desktop/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace desktop {
namespace {
Result<std::string> failed_with_errno(int fd) {
    const int err = errno;
    ::close(fd);
    return fail(platform::os_error_text(err));
}
}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed_with_errno(fd);
        if (got == 0) break;
        bytes.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

Result<std::string> read_utf8_file(const std::string& path) {
    std::string text = TRY(read_whole_file(path));
    if (!platform::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Status write_whole_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(platform::os_error_text(errno));
    for (size_t done = 0; done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return std::unexpected(failed_with_errno(fd).error());
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0) return fail(platform::os_error_text(errno));
    return {};
}
}  // namespace desktop
