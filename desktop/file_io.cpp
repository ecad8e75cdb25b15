#include "desktop/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/file_bytes.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace desktop {
Result<std::string> read_utf8_file(const std::string& path) {
    std::string text = TRY(read_file_bytes(path));
    if (!platform::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Status write_whole_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(platform::os_error_text(errno));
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
