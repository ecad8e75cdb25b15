#pragma once
#include <cstdint>
#include <string>

#include "platform/result.hpp"

namespace desktop {
// What the whole-file readers take at most. Each reads its file into memory at once, so a file
// that never ends (/dev/zero) or one far larger than any document must not reach them.
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kTextFileLimit = 64 * kMiB;       // plain text, FLS logs, sidecars
constexpr std::uint64_t kDocumentFileLimit = 256 * kMiB;  // PDF and DOCX files as stored

// The whole content of a regular file of at most `max_bytes`. The file is opened without blocking
// and checked before anything is read, so a pipe, a device or a directory is refused at once. The
// error is the cause alone ("No such file or directory (os error 2)", "not a regular file", "the
// file is larger than the 64 MB limit"); callers put their own words in front.
Result<std::string> read_file_bytes(const std::string& path, std::uint64_t max_bytes);

// The limit as the error texts name it: "64 MB".
std::string size_limit_text(std::uint64_t bytes);
}  // namespace desktop
