#pragma once
// Writes a package whole: into a new file "{stem}.tavik.tmp.XXXXXX" beside the target, created
// exclusively, flushed to disk, then renamed over the target, so the target is always either the
// old package or the complete new one. What interrupted writes left beside it goes first.
#include <memory>
#include <optional>
#include <string>

#include "package/package_files.hpp"
#include "platform/keyed_mutex.hpp"
#include "platform/partial_file.hpp"
#include "platform/result.hpp"

namespace tavik_document {
// A complete archive in its temporary file beside the target, not yet in place. Until it replaces
// the target it keeps other writes of that target waiting; dropped unused, its file goes.
class WrittenPackage {
public:
    // `fd`: the temporary, open and locked, closed once it replaced the target or was dropped.
    WrittenPackage(std::string target, platform::PartialFile temporary, platform::KeyedMutex::Guard writing, int fd);
    ~WrittenPackage();
    WrittenPackage(const WrittenPackage&) = delete;
    WrittenPackage& operator=(const WrittenPackage&) = delete;
    // One rename: the target is the old package or this one, never a mix.
    Status replace_target();
    // The complete archive until replace_target moves it.
    const std::string& temporary_path() const { return temporary_.path(); }

private:
    std::string target_;
    platform::PartialFile temporary_;
    platform::KeyedMutex::Guard writing_;
    int fd_;
};

// The archive of write_tavik_package_atomic, left beside the target for the caller to put in place.
Result<std::unique_ptr<WrittenPackage>> write_package_beside_target(const std::string& target_path,
                                                                    const std::optional<std::string>& existing_path,
                                                                    const PackageFiles& files, bool reuse_audio);

// The entries of `files` in byte order, then, with `reuse_audio` and a file at `existing_path`,
// that package's "audio/" entries its manifest names and not among them, in its central-directory
// order, copied as their stored bytes. Every entry gets one UTC stamp and mode 0644; FLAC is
// stored, the rest deflated.
Status write_tavik_package_atomic(const std::string& target_path, const std::optional<std::string>& existing_path,
                                  const PackageFiles& files, bool reuse_audio);

// "hearing.tavik", "hearing" and "hearing.TAVIK" all have "hearing.tavik.tmp", the base of their
// temporary names; the stem is cut (between characters) where a whole temporary name would pass
// 255 bytes.
std::string temporary_package_path(const std::string& target_path);
}  // namespace tavik_document
