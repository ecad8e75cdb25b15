#pragma once
// A file held open while programs read it by name, so that the reader can tell at the end whether
// the name still led to the same, unchanged file: a recording renamed over or rewritten meanwhile
// would otherwise mix two recordings in one result.
#include <string>
#include <sys/stat.h>

#include "platform/result.hpp"

namespace platform {
class HeldFile {
public:
    // Opens a regular file (open_regular_file) and notes its device, inode, size and modification
    // time.
    static Result<HeldFile> open(const std::string& path);
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&&) = delete;
    HeldFile(const HeldFile&) = delete;
    ~HeldFile();

    // Whether the path still names the held file, with the size and modification time it had.
    bool unchanged() const;

private:
    HeldFile(std::string path, int fd, const struct stat& st) : path_(std::move(path)), fd_(fd), opened_(st) {}
    std::string path_;
    int fd_ = -1;
    struct stat opened_ {};
};
}  // namespace platform
