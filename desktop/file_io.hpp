#pragma once
// Whole-file text reads and writes with the system's error text ("No such file or directory (os
// error 2)"); callers put their own words in front.
#include <string>

#include "desktop/file_bytes.hpp"

#include "platform/result.hpp"

namespace desktop {
// Bytes that are not valid UTF-8 fail with "stream did not contain valid UTF-8"; the file must be
// a regular one of at most `max_bytes` (read_file_bytes).
Result<std::string> read_utf8_file(const std::string& path, std::uint64_t max_bytes = kTextFileLimit);
// Creates or truncates the file (mode 0666 before the umask) and writes the bytes; anything but a
// regular file is refused ("not a regular file") without waiting or writing.
Status write_whole_file(const std::string& path, const std::string& bytes);
}  // namespace desktop
