#include "platform/partial_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/text_cuts.hpp"
#include "platform/uuid.hpp"

namespace platform {
namespace fs = std::filesystem;

namespace {
std::string move_failure(const fs::path& target, std::string_view why) {
    return fmt::format("Failed to move {} into place: {}", target.filename().string(), why);
}
std::string move_failure(const fs::path& target, int err) { return move_failure(target, os_error_text(err)); }

// Anything at `target` but a regular file or a link is refused: a device, a pipe or a socket is
// not the user's file, and renaming over it would put a file in its place.
Status check_replaceable(const fs::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? Status{} : fail(os_error_text(errno));
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
    return fail(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string(kNotRegularFileText));
}

// The name a replacing writer writes: `target`, or with AtLink::Follow the file its links lead to
// (a dangling link's destination included). Anything there but a regular file (or, replaced, a
// link) is refused.
Result<fs::path> replaced_path(const fs::path& target, AtLink at_link) {
    fs::path at = target;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;
            return fail(os_error_text(errno));
        }
        if (S_ISLNK(st.st_mode) && at_link == AtLink::Follow) {
            if (hops == 40) return fail(os_error_text(ELOOP));
            std::error_code ec;
            const fs::path next = fs::read_symlink(at, ec);
            if (ec) return fail(os_error_text(ec));
            at = next.is_absolute() ? next : at.parent_path() / next;
            continue;
        }
        TRY_STATUS(check_replaceable(at));
        return at;
    }
}
}  // namespace

int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) return errno;
        if (::rename(from.c_str(), to.c_str()) == 0) return 0;
        const int err = errno;
        ::rmdir(to.c_str());
        return err;
    }
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

namespace {
// The partial file's name holds enough of the final name to tell a person whose it is, and is
// short whatever that name's length: a final name of 255 bytes still has a partial file.
constexpr std::size_t kPartialStemBytes = 48, kPartialExtBytes = 32;

std::string partial_name(std::string_view stem, std::string_view ext) {
    return fmt::format(".{}.partial-{}{}", utf8_prefix(stem, kPartialStemBytes), uuid_v4(),
                       ext.size() <= kPartialExtBytes ? ext : std::string_view());
}

}  // namespace

PartialFile::PartialFile(const fs::path& dir, const std::string& stem, const std::string& ext)
    : PartialFile(dir, stem, ext, (dir / partial_name(stem, ext)).string()) {}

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
    if (auto refused = check_replaceable(target); !refused) return fail(move_failure(target, refused.error()));
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(move_failure(target, errno));
    published_ = true;
    note_.end();
    return {};
}

Status PartialFile::write_whole(const std::function<Status(int fd)>& write, mode_t mode) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail(os_error_text(errno));
    Status written = write(fd);
    if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
    if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
    return written;
}

Status replace_file(const fs::path& target, std::string_view bytes, AtLink at_link) {
    return replace_file(target, [bytes](int fd) { return write_all(fd, bytes); }, at_link);
}

Status replace_file(const fs::path& target, const std::function<Status(int fd)>& write, AtLink at_link) {
    const fs::path at = TRY(replaced_path(target, at_link));
    struct stat old {};
    const bool replaces_file = ::lstat(at.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    PartialFile partial = PartialFile::beside(at);
    // Created with the replaced file's permissions, so a private file is never readable to
    // others while its new bytes are written.
    TRY_STATUS(partial.write_whole(write, replaces_file ? old.st_mode & 0777 : 0666));
    if (replaces_file) {
        // Owner first: a change of owner clears the set-id bits the mode then puts back.
        (void)::chown(partial.path().c_str(), old.st_uid, old.st_gid);
        (void)::chmod(partial.path().c_str(), old.st_mode & 07777);
    }
    return partial.publish_over(at);
}

Result<std::string> PartialFile::publish_as_free_name() {
    for (int i = 0;; ++i) {
        const fs::path candidate = dir_ / fitted_file_name(stem_, i == 0 ? ext_ : fmt::format("_{}{}", i, ext_));
        const int err = rename_no_replace(path_, candidate.string());
        if (err == EEXIST) continue;
        if (err) return fail(move_failure(candidate, err));
        published_ = true;
        note_.end();
        return candidate.string();
    }
}
}  // namespace platform
