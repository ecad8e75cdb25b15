/*
 * Formats stamped trace lines and appends text to a file through a raw descriptor, which the
 * object owns and closes. O_APPEND puts each write at the current end of the file.
 */
#include "core/trace_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace core {
std::string trace_entry(std::string_view stamp, std::string_view payload) {
    std::string entry;
    // The 4 covers "[", "] " and the line feed.
    entry.reserve(stamp.size() + payload.size() + 4);
    entry.append("[").append(stamp).append("] ").append(payload).append("\n");
    return entry;
}

Result<TraceFile> TraceFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(platform::os_error_text(errno));
    return TraceFile(fd);
}

TraceFile::~TraceFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status TraceFile::append(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        // A write may take only part of the text: the rest goes round again, and a signal's
        // interruption just repeats the call.
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(platform::os_error_text(errno));
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}
}  // namespace core
