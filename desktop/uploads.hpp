#pragma once
// Copies of files about to be uploaded, kept in a folder only this user can enter.
#include <string>

#include "platform/result.hpp"

namespace desktop {
// "<temp>/tavik_uploads-<uid>": the shared temporary directory holds one such folder per user.
std::string uploads_dir_path();

// Copies the file into the uploads folder as "<unix seconds>_<name>" (a counter is added to the
// seconds when that name is taken) and answers the copy's path.
Result<std::string> copy_file_to_uploads(const std::string& source_path);
}  // namespace desktop
