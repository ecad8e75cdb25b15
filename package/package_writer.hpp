#pragma once
// Writes a package whole: into "{stem}.tavik.tmp" beside the target, flushed to disk, then renamed
// over the target, so the target is always either the old package or the complete new one.
#include <optional>
#include <string>

#include "package/package_files.hpp"
#include "platform/result.hpp"

namespace tavik_document {
// The entries of `files` in byte order, then, with `reuse_audio` and a file at `existing_path`,
// that package's "audio/" entries not among them, in its central-directory order. Every entry
// gets one UTC stamp, mode 0644 and Deflate.
Status write_tavik_package_atomic(const std::string& target_path, const std::optional<std::string>& existing_path,
                                  const PackageFiles& files, bool reuse_audio);

// "hearing.tavik", "hearing" and "hearing.TAVIK" are all written as "hearing.tavik.tmp".
std::string temporary_package_path(const std::string& target_path);
}  // namespace tavik_document
