#pragma once
// Whole-file text reads and writes with the system's error text ("No such file or directory (os
// error 2)"); callers put their own words in front.
#include <string>

#include "platform/result.hpp"

namespace desktop {
// Bytes that are not valid UTF-8 fail with "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::string& path);
// Creates or truncates the file (mode 0666 before the umask) and writes the bytes.
Status write_whole_file(const std::string& path, const std::string& bytes);
}  // namespace desktop
