#pragma once
// Whole-file text reads with the system's error text ("No such file or directory (os error 2)");
// callers put their own words in front. Writes replace the file whole (platform::replace_file).
#include <string>

#include "desktop/file_bytes.hpp"

#include "platform/result.hpp"

namespace desktop {
// Bytes that are not valid UTF-8 fail with "stream did not contain valid UTF-8"; the file must be
// a regular one of at most `max_bytes` (read_file_bytes).
Result<std::string> read_utf8_file(const std::string& path, std::uint64_t max_bytes = kTextFileLimit);
}  // namespace desktop
