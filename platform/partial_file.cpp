#include "platform/partial_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/uuid.hpp"

namespace platform {
namespace fs = std::filesystem;

namespace {
std::string move_failure(const fs::path& target, int err) {
    return fmt::format("Failed to move {} into place: {}", target.filename().string(), os_error_text(err));
}

// Renames without replacing: 0, or the errno (EEXIST when the name is taken). Folders whose file
// system cannot rename that way take a hard link and drop the old name, which is as exclusive.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}
}  // namespace

PartialFile::PartialFile(const fs::path& dir, const std::string& stem, const std::string& ext)
    : PartialFile(dir, stem, ext, (dir / fmt::format(".{}.partial-{}{}", stem, uuid_v4(), ext)).string()) {}

PartialFile::PartialFile(const fs::path& dir, const std::string& stem, const std::string& ext, std::string path)
    : dir_(dir), stem_(stem), ext_(ext), path_(std::move(path)), note_(kPartialFileNote, path_) {}

PartialFile PartialFile::beside(const fs::path& target) {
    return PartialFile(target.parent_path(), target.stem().string(), target.extension().string());
}

PartialFile PartialFile::at(const fs::path& partial) {
    return PartialFile(partial.parent_path(), partial.stem().string(), partial.extension().string(), partial.string());
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : dir_(std::move(other.dir_)), stem_(std::move(other.stem_)), ext_(std::move(other.ext_)),
      path_(std::move(other.path_)), note_(std::move(other.note_)), published_(other.published_) {
    other.published_ = true;  // the moved-from object owns no file
}

PartialFile::~PartialFile() {
    if (published_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

Status PartialFile::publish_over(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(move_failure(target, errno));
    published_ = true;
    note_.end();
    return {};
}

Result<std::string> PartialFile::publish_as_free_name() {
    for (int i = 0;; ++i) {
        const fs::path candidate = dir_ / (i == 0 ? stem_ + ext_ : fmt::format("{}_{}{}", stem_, i, ext_));
        const int err = rename_no_replace(path_, candidate.string());
        if (err == EEXIST) continue;
        if (err) return fail(move_failure(candidate, err));
        published_ = true;
        note_.end();
        return candidate.string();
    }
}
}  // namespace platform
