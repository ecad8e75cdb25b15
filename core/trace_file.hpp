#pragma once
// Diagnostic trace files: appended to only, never truncated or rotated; files are created with
// permission bits 0666 and folders with 0777, both before the file-creation mask.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace core {
// "[{stamp}] {payload}\n".
std::string trace_entry(std::string_view stamp, std::string_view payload);

// An open trace file; each append writes its text whole.
class TraceFile {
public:
    static Result<TraceFile> open(const std::string& path);
    TraceFile(TraceFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TraceFile& operator=(TraceFile&&) = delete;
    ~TraceFile();
    Status append(std::string_view text);

private:
    explicit TraceFile(int fd) : fd_(fd) {}
    int fd_;
};
}  // namespace core
