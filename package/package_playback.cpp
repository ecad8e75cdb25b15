/*
 * Unpacks the audio of a ZIP package into a cache folder on disk and works out which of the
 * extracted files to play. An extraction reads the manifest, compares the package's identity with
 * the expected one if given, plans and sizes every distinct entry, and only then writes files, so
 * a refused plan costs no audio extraction. Folders are reached by descriptor, one component at a
 * time, and a link found among them is refused. Files whose size and CRC match are reused, with
 * CRCs remembered process-wide; whatever a failed run made is removed again. The functions ending
 * in "_locked" expect the caller to hold the package's lock from package_locks().
 */
#include "package/package_playback.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <tuple>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include "package/package_build.hpp"
#include "package/package_audio.hpp"
#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/siphash.hpp"
#include "platform/text.hpp"
#include "platform/uuid.hpp"
#include "store/paths.hpp"

namespace tavik_package_audio {
namespace fs = std::filesystem;
using platform::Fd;
using tavik_package::TavikPackageManifest;

namespace {

// Reads errno at the moment of the call, so it has to run before any other system call or cleanup
// can overwrite the value.
std::string os_text() { return platform::os_error_text(errno); }

// The asset's file name as folders below the cache folder and a last name; refused by component:
// empty, ".", "..", absolute, or holding NUL.
Result<std::vector<std::string>> name_parts(const std::string& file_name, const std::string& entry) {
    // Both the early checks and the loop end here, so every refusal carries the same text and
    // names the archive entry, not the refused file name.
    auto refused = [&] { return fail(fmt::format("Refused package asset ({}): unsafe file name", entry)); };
    if (file_name.empty() || file_name.find('\0') != std::string::npos || file_name.front() == '/') return refused();
    std::vector<std::string> parts;
    // Cuts at each slash: "mics/a.flac" gives {"mics", "a.flac"}. An empty piece is refused, so
    // "a//b" fails in the middle and "a/" fails at its end, where the last piece is empty. On
    // success the result holds at least one part, which lets extract_asset take back() as the file
    // name.
    size_t start = 0;
    for (;;) {
        size_t slash = file_name.find('/', start);
        std::string part = file_name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return refused();
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// The cache folder, opened without following a link at it; `created` tells whether this call made
// it.
Result<Fd> open_dir_nofollow(int at, const std::string& name, const char* error_prefix, bool* created = nullptr) {
    // Tries to make the folder first and takes EEXIST as success, so there is no gap between
    // asking whether it exists and making it. EEXIST says nothing about what is there; the open
    // below sorts out a link or a plain file.
    const bool made = ::mkdirat(at, name.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return fail(error_prefix + os_text());
    if (created) *created = made;
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW and O_DIRECTORY report a link or a non-folder through these two codes, which
        // get a clearer text than the system's.
        if (errno == ELOOP || errno == ENOTDIR) return fail(fmt::format("{}{} is a symbolic link or no folder", error_prefix, name));
        return fail(error_prefix + os_text());
    }
    return Fd(fd);
}

// The folder that holds the package's cache: the package's own folder, or, when that cannot be
// written (a read-only disk or share), a folder of the data folder's own named after the package's
// path, so that the package still opens and plays.
struct CacheParent {
    // Open on the same folder as `path`: work on the disk goes through the descriptor, while the
    // path serves to build the names handed out and shown.
    Fd fd;
    fs::path path;
};
Result<CacheParent> cache_parent(const std::string& parent, const std::string& package_path) {
    // A bare file name has no parent, so the current folder is opened for it. The returned path
    // stays empty in that case, which keeps the cache path relative, without a leading "./".
    const fs::path folder = parent.empty() ? fs::path(".") : fs::path(parent);
    Fd own(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (own.fd < 0) return fail("Failed to create assets cache: " + os_text());
    // Only a missing right to write or a read-only file system leads to the fallback. After any
    // other error the package's own folder is kept, and making the cache there reports the real
    // cause. AT_EACCESS asks for the effective user, the one the later writes run as.
    if (::faccessat(own.fd, ".", W_OK, AT_EACCESS) == 0 || (errno != EROFS && errno != EACCES && errno != EPERM))
        return CacheParent{std::move(own), fs::path(parent)};
    std::error_code ec;
    // The hash is taken over the absolute, normalised path, so "/a/./b" and "/a/b" share one
    // folder, while packages of the same file name in different folders normally get separate
    // ones. Normalising is purely textual: links in the path are not resolved.
    const fs::path absolute = fs::absolute(package_path, ec).lexically_normal();
    auto caches = store::package_caches_dir();
    if (ec || !caches) return fail("Failed to create assets cache: " + (ec ? platform::os_error_text(ec) : caches.error()));
    const std::string name = fmt::format("{:016x}", platform::siphash13_zero_key(absolute.native()));
    Fd fd = TRY(open_dir_nofollow(AT_FDCWD, (fs::path(*caches) / name).string(), "Failed to create assets cache: "));
    return CacheParent{std::move(fd), fs::path(*caches) / name};
}

// For entries made on Unix the upper 16 bits of the external attributes hold the file mode. For
// example 0xA1FF0000 shifted by 16 is octal 120777, whose type bits 120000 mean a symbolic link.
// Entries from other systems, or with unreadable attributes, count as no link.
bool is_link_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) < 0) return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The CRC-32 of cached files, known while a file keeps its identity, size and time: every sync
// binds again, and an unchanged cache then costs no read.
class CachedCrcs {
public:
    // One instance for the whole process, so that extractions and file_crc32 profit from each
    // other's reads.
    static CachedCrcs& shared() {
        static CachedCrcs crcs;
        return crcs;
    }
    // Reads the file only when its CRC is not known for it as it stands.
    std::optional<std::uint32_t> of(int dir_fd, const std::string& name, const std::string& path) {
        // Type and identity are taken from the opened descriptor, so they belong to the very file
        // that is read below, even if the name is given to another file meanwhile.
        Fd in(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        {
            // The lock covers the lookup only and is released before the file is read, so a long
            // read does not hold up other threads. Two threads may then compute the same CRC; the
            // later one simply stores it again.
            std::lock_guard lock(mu_);
            if (auto it = known_.find(path); it != known_.end() && it->second.identity == identity(st)) return it->second.crc;
        }
        // The starting value is 0, so an empty file yields a CRC of 0; callers must tell that from
        // nullopt, which means the file could not be read.
        uLong crc = crc32(0L, Z_NULL, 0);
        std::vector<Bytef> buffer(1 << 20);
        for (;;) {
            ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        }
        // Stored with the identity taken before the read: if a write during the read changes the
        // size or time, the next lookup does not match and reads the file again.
        remember(path, st, static_cast<std::uint32_t>(crc));
        return static_cast<std::uint32_t>(crc);
    }
    // A file just written from an entry whose CRC the archive checked.
    void written(int dir_fd, const std::string& name, const std::string& path, std::uint32_t crc) {
        // Looks at the file under its final name, so it must be called after the rename. If the
        // file cannot be examined nothing is remembered, and the next of() reads it.
        struct stat st;
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) remember(path, st, crc);
    }

private:
    using Identity = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    // Size and modification time catch a file changed in place; device and inode catch one
    // replaced by a rename, even if size and time are equal.
    static Identity identity(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    void remember(const std::string& path, const struct stat& st, std::uint32_t crc) {
        std::lock_guard lock(mu_);
        known_[path] = {identity(st), crc};
    }
    struct Known {
        Identity identity;
        std::uint32_t crc;
    };
    std::mutex mu_;
    std::map<std::string, Known> known_;
};
}  // namespace

// Gives nullopt for a missing or unreadable file, and also for a path whose last component is a
// link or no regular file.
std::optional<std::uint32_t> file_crc32(const std::string& path) { return CachedCrcs::shared().of(AT_FDCWD, path, path); }

namespace {

// Streams the entry into a temporary file beside the target and renames it over the target, so
// a failure never leaves a partial file under the target's name.
Status extract_entry(zip_t* archive, zip_int64_t index, std::uint64_t declared, int dir_fd, const std::string& name,
                     const std::string& target, const std::string& entry) {
    // The temporary file lies in the target's own folder because a rename works only within one
    // file system. The random part of the name keeps parallel runs apart, and O_EXCL refuses a
    // name that already exists.
    const std::string part = fmt::format(".{}.{}.part", name, platform::uuid_v4());
    Fd out(::openat(dir_fd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0) return fail(fmt::format("Failed to create {}: {}", target, os_text()));
    // Takes the finished text, so a message holding errno is composed before the unlink can change
    // it.
    auto discard = [&](std::string text) -> Status {
        ::unlinkat(dir_fd, part.c_str(), 0);
        return fail(std::move(text));
    };
    zip_file_t* in = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!in) return discard(fmt::format("Failed to read {}: {}", entry, desktop::archive_error(archive)));
    std::uint64_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
        if (n < 0) {
            std::string cause = zip_error_strerror(zip_file_get_error(in));
            zip_fclose(in);
            return discard(fmt::format("Failed to read {}: {}", entry, cause));
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Tested before the chunk is written, so the disk never receives more than `declared`
        // bytes. With 70000 declared, a first chunk of 65536 is written; a second of 65536 brings
        // the total to 131072 and is dropped, along with the temporary file.
        if (total > declared) {
            zip_fclose(in);
            return discard(fmt::format("Failed to read {}: it inflates past its declared {} bytes", entry, declared));
        }
        // write() may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
        for (zip_int64_t done = 0; done < n;) {
            ssize_t w = ::write(out.fd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                zip_fclose(in);
                return discard(fmt::format("Failed to write {}: {}", target, platform::io_error_message(errno)));
            }
            done += w;
        }
    }
    zip_fclose(in);
    // Replaces an older file of this name in one step: others see the old content or the complete
    // new one.
    if (::renameat(dir_fd, part.c_str(), dir_fd, name.c_str()) != 0)
        return discard(fmt::format("Failed to write {}: {}", target, os_text()));
    return {};
}

// One asset to extract, checked and sized, before anything of the package is written.
struct PlannedAsset {
    // Points into the manifest's asset list, so the manifest must outlive the plan and its list
    // must not change meanwhile.
    const tavik_package::TavikPackageAsset* asset;
    std::vector<std::string> parts;  // folders below the cache folder, then the file name
    zip_int64_t index;
    std::uint64_t size;  // as the archive declares it; the extraction never writes more
    std::uint32_t crc;
};

Result<PlannedAsset> plan_asset(zip_t* archive, const tavik_package::TavikPackageAsset& asset) {
    // The transcript, the views and the manifest are no audio: named as an asset, they would be
    // played, and carried from one package to the next as its audio.
    if (!asset.entryPath.starts_with("audio/"))
        return fail(fmt::format("Refused package asset ({}): not an entry under audio/", asset.entryPath));
    // Only fileName becomes a path on disk, hence the check of its parts here; entryPath serves as
    // a lookup key in the archive and as text in messages.
    PlannedAsset planned{&asset, TRY(name_parts(asset.fileName, asset.entryPath)), 0, 0, 0};
    planned.index = zip_name_locate(archive, asset.entryPath.c_str(), 0);
    if (planned.index < 0)
        return fail(fmt::format("Package asset missing ({}): {}", asset.entryPath, desktop::archive_error(archive)));
    const auto index = static_cast<zip_uint64_t>(planned.index);
    if (is_link_entry(archive, index))
        return fail(fmt::format("Refused package asset ({}): the entry is a symbolic link", asset.entryPath));
    zip_stat_t st;
    zip_stat_init(&st);
    // Size and CRC must both be known: the size bounds the extraction and the space check, and the
    // CRC decides whether a cached file is reused.
    if (zip_stat_index(archive, index, 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_CRC))
        return fail(fmt::format("Failed to read {}: {}", asset.entryPath, desktop::archive_error(archive)));
    if (st.size > kMaxExtractedEntryBytes)
        return fail(fmt::format("Failed to read {}: larger than {} bytes", asset.entryPath, kMaxExtractedEntryBytes));
    planned.size = st.size;
    planned.crc = st.crc;
    return planned;
}

// Each distinct entry once, under the name of the last asset that lists it (the one the
// extraction map keeps): a manifest naming one entry under many file names would otherwise write
// it in full for each. The space it needs counts every entry without a cached file of its size.
Result<std::vector<PlannedAsset>> plan_extraction(zip_t* archive, const TavikPackageManifest& manifest, int cache_fd,
                                                  std::uint64_t package_bytes, std::uint64_t free_bytes) {
    // Checked before the loop, so an overlong list costs no lookups in the archive.
    if (manifest.assets.size() > kMaxPackageAssets)
        return fail(fmt::format("Refused .tavik package: its manifest lists {} audio assets, at most {} are extracted",
                                manifest.assets.size(), kMaxPackageAssets));
    std::map<std::string, const tavik_package::TavikPackageAsset*> last;
    for (const auto& asset : manifest.assets) last[asset.entryPath] = &asset;
    std::vector<PlannedAsset> plan;
    std::uint64_t total = 0, to_write = 0;  // each entry at most kMaxExtractedEntryBytes: no overflow
    for (const auto& asset : manifest.assets) {
        // Compares addresses to find the last listing. For assets A as "a.flac", B as "b.flac" and
        // A as "c.flac", the first is skipped and the plan holds B, then A under "c.flac".
        if (last[asset.entryPath] != &asset) continue;
        plan.push_back(TRY(plan_asset(archive, asset)));
        // Cached entries count here as well, so the verdict on the inflation ratio does not depend
        // on what the cache holds; only `to_write` does.
        total += plan.back().size;
        struct stat cached;
        // Looks at the size alone, without reading the file; extract_asset compares the CRC too
        // before reusing it. The name can be used as it is because plan_asset has already refused
        // ".." and absolute names.
        if (::fstatat(cache_fd, asset.fileName.c_str(), &cached, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(cached.st_mode) ||
            static_cast<std::uint64_t>(cached.st_size) != plan.back().size)
            to_write += plan.back().size;
    }
    TRY_STATUS(check_extraction_size(total, to_write, package_bytes, free_bytes));
    return plan;
}

// What one extraction made, removed again when it fails: files first, then folders, newest first.
class ExtractionUndo {
public:
    // Duplicates the descriptor, since extract_asset closes its own folder descriptors on return
    // while the removal may come much later.
    void made_file(int dir_fd, std::string name) { files_.push_back(Made{Fd(::dup(dir_fd)), std::move(name)}); }
    void made_folder(int parent_fd, std::string name) { folders_.push_back(Made{Fd(::dup(parent_fd)), std::move(name)}); }
    // Called once everything has succeeded; with both lists empty the destructor removes nothing.
    void keep() {
        files_.clear();
        folders_.clear();
    }
    ~ExtractionUndo() {
        for (auto& f : files_) ::unlinkat(f.dir.fd, f.name.c_str(), 0);
        // Backwards, because a folder is recorded before the ones made inside it: for "a/b" it
        // removes b, then a. AT_REMOVEDIR fails on a folder that is not empty, so one holding
        // anything else stays.
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::unlinkat(it->dir.fd, it->name.c_str(), AT_REMOVEDIR);
    }

private:
    struct Made {
        Fd dir;
        std::string name;
    };
    std::vector<Made> files_, folders_;
};

Status extract_asset(zip_t* archive, int cache_fd, const fs::path& cache_dir, const PlannedAsset& planned,
                     ExtractionMap& extracted, ExtractionUndo& undo) {
    const auto& asset = *planned.asset;
    const auto& parts = planned.parts;
    // Keeps each opened folder alive while the next is opened below it; `dir_fd` merely borrows
    // the last one. For {"mics", "left", "a.flac"} it ends at "left", and for a single part it
    // remains the cache folder.
    std::vector<Fd> folders;
    int dir_fd = cache_fd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        bool created = false;
        folders.push_back(TRY(open_dir_nofollow(dir_fd, parts[i], "Failed to prepare asset dir: ", &created)));
        if (created) undo.made_folder(dir_fd, parts[i]);
        dir_fd = folders.back().fd;
    }
    const std::string& name = parts.back();
    const std::string target = tavik_package::path_text(cache_dir / asset.fileName);

    struct stat existing;
    if (::fstatat(dir_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link is refused even though the rename would replace it and not follow it. Anything
        // else that does not match goes on to the extraction; a folder under this name then makes
        // the rename fail.
        if (S_ISLNK(existing.st_mode)) return fail(fmt::format("Refused package asset ({}): {} is a symbolic link", asset.entryPath, target));
        // Reused when it holds the entry's bytes, whatever the package's time: a rewritten package
        // whose audio was carried over leaves its cache as it is; a partial or foreign file goes.
        if (S_ISREG(existing.st_mode) && static_cast<std::uint64_t>(existing.st_size) == planned.size &&
            CachedCrcs::shared().of(dir_fd, name, target) == planned.crc) {
            extracted[asset.entryPath] = target;
            return {};
        }
    }
    TRY_STATUS(extract_entry(archive, planned.index, planned.size, dir_fd, name, target, asset.entryPath));
    // Recorded only after success, as extract_entry removes its own temporary file on failure. If
    // a later asset fails, this file goes too, even where it replaced an older one, and the next
    // extraction writes it afresh. Reused files are never recorded and so survive.
    undo.made_file(dir_fd, name);
    CachedCrcs::shared().written(dir_fd, name, target, planned.crc);
    extracted[asset.entryPath] = target;
    return {};
}
}  // namespace

std::string channel_files_json(const std::string& mix, const std::vector<std::string>& channels, const std::string& package,
                               const std::optional<std::string>& fingerprint) {
    platform::json j = {{"allMixPath", mix},
                        {"channelPaths", channels},
                        {"channelWavPaths", platform::json::array()},
                        {"playbackSource", "tavik-package"},
                        {"tavikPackagePath", package}};
    // Without a fingerprint the key is left out altogether and not written as null.
    if (fingerprint) j[kBoundAudioFingerprintKey] = *fingerprint;
    return platform::dump_json(j);
}

Status check_extraction_size(std::uint64_t total, std::uint64_t to_write, std::uint64_t package_bytes,
                             std::uint64_t free_bytes) {
    // Dividing the total avoids a product that could overflow. The division rounds down: were the
    // ratio 10 and the package 5 bytes, 59 bytes would pass (5 is not above 5) and 60 would be
    // refused.
    if (total / kMaxInflationRatio > package_bytes)
        return fail(fmt::format("Refused .tavik package: its audio would inflate to {} bytes, more than {} times the "
                                "package's {} bytes",
                                total, kMaxInflationRatio, package_bytes));
    if (to_write > free_bytes)
        return fail(fmt::format("Not enough free space to extract the .tavik audio: {} bytes needed, {} free", to_write,
                                free_bytes));
    return {};
}

// The ordered type keeps the keys in the order written here. The last value is itself JSON text
// inside a string, so a reader has to parse it a second time.
platform::ordered_json playback_paths_json(const TavikPlaybackPaths& p) {
    return {{"tavikPath", p.tavikPath},
            {"primaryPath", p.primaryPath},
            {"allMixPath", p.allMixPath},
            {"channelPaths", p.channelPaths},
            {"channelFilesJson", p.channelFilesJson}};
}

// The lock set is made on first use and shared by all callers, which is what makes them exclude
// each other on one package path.
platform::KeyedMutex& package_locks() {
    static platform::KeyedMutex locks;
    return locks;
}

Result<TavikPlaybackPaths> extract_tavik_package_audio(const std::string& package_path) {
    // The named guard holds the lock until the inner call has returned. Code that already holds
    // this package's lock calls the locked form directly.
    auto guard = package_locks().lock(package_path);
    return extract_tavik_package_audio_locked(package_path);
}

Result<TavikPlaybackPaths> extract_tavik_package_audio_locked(const std::string& package_path) {
    // With no expected identity any valid package is accepted.
    return TRY(extract_package_locked(package_path, std::nullopt)).paths;
}

Result<Extraction> extract_package_locked(const std::string& package_path,
                                          const std::optional<tavik_document::DocumentIdentity>& expected) {
    if (!TRY(tavik_package::path_looks_like_zip(package_path))) return fail("Not a ZIP .tavik package");
    struct stat pkg;
    if (::stat(package_path.c_str(), &pkg) != 0) return fail(".tavik package not found: " + package_path);
    auto name = tavik_package::path_file_name(package_path);
    if (!name || !platform::is_valid_utf8(*name)) return fail("Invalid .tavik path");
    const std::string cache_name = tavik_package::package_cache_dir_name(*name);

    // Known before anything is written: a package that is not the one expected leaves the cache,
    // which holds the expected package's audio, as it is.
    auto archive = TRY(tavik_package::open_zip_for_reading(package_path, "Failed to open .tavik: ", "Invalid .tavik ZIP: "));
    auto manifest = TRY(read_manifest_from_archive(archive.get()));
    Extraction out{{}, tavik_document::identity_of_archive(archive.get(), manifest)};
    if (expected && *expected != out.identity) return fail(kNotTheBoundPackageText);

    const auto folder = TRY(cache_parent(tavik_package::path_parent(package_path), package_path));
    const fs::path cache_dir = folder.path / cache_name;
    // From here on each early return removes what this run made, until keep() is called.
    ExtractionUndo undo;
    bool cache_created = false;
    Fd cache_fd = TRY(open_dir_nofollow(folder.fd.fd, cache_name, "Failed to create assets cache: ", &cache_created));
    if (cache_created) undo.made_folder(folder.fd.fd, cache_name);

    struct statvfs space {};
    // If the free space cannot be determined it counts as unlimited, so the space check never
    // refuses for that reason; a full disk then shows as a write error. f_bavail leaves out the
    // blocks reserved for the superuser.
    const std::uint64_t free_bytes = ::fstatvfs(cache_fd.fd, &space) == 0
                                         ? static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize
                                         : std::numeric_limits<std::uint64_t>::max();
    const auto plan = TRY(plan_extraction(archive.get(), manifest, cache_fd.fd, static_cast<std::uint64_t>(pkg.st_size), free_bytes));
    ExtractionMap extracted;
    for (const auto& planned : plan) TRY_STATUS(extract_asset(archive.get(), cache_fd.fd, cache_dir, planned, extracted, undo));
    // Can still fail after all files are written, when none of them is the mix, the primary audio
    // or a channel; hence keep() comes only after it.
    out.paths = TRY(build_playback_paths(package_path, manifest, extracted));
    undo.keep();
    return out;
}

Result<TavikPackageManifest> read_manifest_from_archive(zip_t* archive) {
    // Looked up first so that a missing manifest is reported as missing and not as a failed read.
    if (zip_name_locate(archive, "manifest.json", 0) < 0)
        return fail("manifest.json missing in package: " + desktop::archive_error(archive));
    auto entry = TRY(tavik_package::read_zip_entry(archive, "manifest.json", tavik_package::kManifestLimit, "Failed to read manifest.json: "));
    if (!entry.text) return fail("manifest.json missing in package: " + desktop::archive_error(archive));
    // Checked before parsing, so text in a wrong encoding gets its own message and does not show
    // up as a JSON error.
    if (!platform::is_valid_utf8(*entry.text)) return fail("Failed to read manifest.json: stream did not contain valid UTF-8");
    auto manifest = tavik_package::manifest_from_json(*entry.text);
    if (!manifest) return fail("Invalid manifest.json: " + manifest.error());
    return std::move(*manifest);
}

Result<TavikPlaybackPaths> build_playback_paths(const std::string& package_path, const TavikPackageManifest& manifest,
                                                const ExtractionMap& extracted) {
    auto file_of = [&](const std::string& entry) -> std::optional<std::string> {
        auto it = extracted.find(entry);
        return it == extracted.end() ? std::nullopt : std::optional(it->second);
    };
    std::vector<std::string> channels;
    if (manifest.audioFormat)
        for (const auto& e : manifest.audioFormat->perChannelEntries)
            if (auto f = file_of(e)) channels.push_back(*f);
    const auto primary_entry = tavik_package::primary_audio_entry(manifest);
    std::optional<std::string> primary_file = primary_entry ? file_of(*primary_entry) : std::nullopt;
    // The mix falls back to the primary audio, then to the first channel, and the primary in turn
    // to the mix. With only channels c1 and c2 extracted and no primary file, both mix and primary
    // are c1.
    std::optional<std::string> mix = file_of("audio/mix.flac");
    if (!mix) mix = primary_file;
    if (!mix && !channels.empty()) mix = channels.front();
    if (!mix) return fail("No playable audio found in .tavik package");
    std::string primary = primary_file.value_or(*mix);
    return TavikPlaybackPaths{package_path, primary, *mix, channels,
                              channel_files_json(*mix, channels, package_path, manifest.audioFingerprint)};
}

}  // namespace tavik_package_audio
