#include "store/paths.hpp"

#include <filesystem>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/os_error.hpp"

namespace store {
namespace fs = std::filesystem;

Result<std::string> tavik_app_data_dir() {
    auto home = platform::env_var("HOME");
    if (!home) return fail("No HOME env");
    return (fs::path(*home) / ".local" / "share" / "Kestrin").string();
}

namespace {
// Creates the directory and its missing parents; an existing directory counts as success.
Status create_dir_all(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

// Creates one directory whose parent exists; an existing directory counts as success, any other
// entry in its place is EEXIST.
Status create_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(platform::os_error_text(err));
}

// The data folder holds clients' recordings and texts: only its owner may enter it.
constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

// The application data directory, its missing parents created as usual and itself private.
Result<fs::path> ensure_app_data_dir() {
    fs::path dir = TRY(tavik_app_data_dir());
    TRY_STATUS(create_dir_all(dir.parent_path()));
    if (::mkdir(dir.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return fail(platform::os_error_text(errno));
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(platform::os_error_text(ENOTDIR));
    return dir;
}

std::vector<std::string> checkout_search_starts() {
    std::vector<std::string> starts;
    std::error_code ec;
    if (auto cwd = fs::current_path(ec); !ec) starts.push_back(cwd.string());
    if (auto exe = fs::read_symlink("/proc/self/exe", ec); !ec) starts.push_back(exe.string());
    return starts;
}

#ifdef TAVIK_DEV_BUILD
constexpr bool kDevCheckoutDatabase = true;
#else
constexpr bool kDevCheckoutDatabase = false;
#endif
}  // namespace

namespace {
// A folder of the data folder's own (created).
Result<std::string> data_subfolder(const char* name) {
    fs::path dir = TRY(ensure_app_data_dir()) / name;
    TRY_STATUS(create_dir_all(dir));
    return dir.string();
}
}  // namespace

Result<std::string> tavik_logs_dir() { return data_subfolder("logs"); }

Result<std::string> package_caches_dir() { return data_subfolder("package-caches"); }

Result<std::string> work_notes_dir() { return (fs::path(TRY(tavik_app_data_dir())) / "work-notes").string(); }

std::optional<std::string> find_dev_checkout_root(const std::vector<std::string>& starts) {
    for (const auto& start : starts) {
        for (fs::path p = start;; p = p.parent_path()) {
            if (platform::exists_following_links(p / "package.json") && platform::exists_following_links(p / "pnpm-workspace.yaml")) return p.string();
            if (p == p.parent_path() || p.empty()) break;
        }
    }
    return std::nullopt;
}

Result<std::string> resolve_db_path() {
    // Only a development build looks for a checkout: a product build must never pick up some
    // folder (a test tree, a user's project) that happens to hold those two files.
    if (kDevCheckoutDatabase) {
        if (auto root = find_dev_checkout_root(checkout_search_starts())) {
            fs::path prisma = fs::path(*root) / "prisma";
            if (auto made = create_dir_all(prisma); !made) {
                platform::log::error("Failed to create prisma dir: " + made.error());
                return fail("Invalid path: prisma dir: " + made.error());
            }
            return (prisma / "tavik.db").string();
        }
    }
    auto data_dir = tavik_app_data_dir();
    if (!data_dir) {
        platform::log::error("Failed to resolve app data dir: " + data_dir.error());
        return fail("Invalid path: " + data_dir.error());
    }
    auto made = ensure_app_data_dir();
    if (!made) {
        platform::log::error("Failed to create app data dir: " + made.error());
        return fail("Invalid path: app data dir: " + made.error());
    }
    return (*made / "tavik.db").string();
}

Status create_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd >= 0) return ::close(fd) == 0 ? Status{} : fail(platform::os_error_text(errno));
    if (errno == EEXIST) return {};
    return fail(platform::os_error_text(errno));
}

void tighten_data_permissions() {
    auto data_dir = tavik_app_data_dir();
    if (!data_dir) return;
    struct stat st {};
    if (::lstat(data_dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) != kPrivateDirMode)
        ::chmod(data_dir->c_str(), kPrivateDirMode);
    auto db = resolve_db_path();
    if (!db) return;
    // The write-ahead log and its index hold the newest rows before a checkpoint moves them.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = *db + suffix;
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != kPrivateFileMode)
            ::chmod(file.c_str(), kPrivateFileMode);
    }
}

Status check_transcript_id(const std::string& id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos)
        return fail(fmt::format("Invalid transcript id: {:?}", id));
    return {};
}

Result<std::string> ensure_transcript_folder(const std::string& transcript_id) {
    if (auto home = tavik_app_data_dir(); !home) return fail(home.error());
    TRY_STATUS(check_transcript_id(transcript_id));
    auto base = ensure_app_data_dir();
    if (!base) return fail("Failed to create transcript dir: " + base.error());
    fs::path dir = *base / transcript_id;
    if (auto made = create_dir_all(dir); !made) return fail("Failed to create transcript dir: " + made.error());
    return dir.string();
}

Result<std::string> get_transcript_dir(const std::string& transcript_id) {
    fs::path dir = TRY(ensure_transcript_folder(transcript_id));
    for (const char* sub : {"converted", "channels", "chunks", "snippets", "data", "steps"}) {
        if (auto made = create_dir(dir / sub); !made) return fail(fmt::format("Failed to create {}: {}", sub, made.error()));
    }
    return dir.string();
}

namespace {
// Removes the folder bottom-up when it holds only empty folders; whether it went.
bool remove_empty_tree(const fs::path& dir) {
    std::error_code ec;
    bool empty = true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const bool is_folder = it->is_directory(ec) && !it->is_symlink(ec);
        if (!is_folder || !remove_empty_tree(it->path())) empty = false;
    }
    return !ec && empty && fs::remove(dir, ec);
}
}  // namespace

void remove_transcript_folder_if_empty(const std::string& transcript_id) {
    auto base = tavik_app_data_dir();
    if (!base || !check_transcript_id(transcript_id)) return;
    remove_empty_tree(fs::path(*base) / transcript_id);
}
}  // namespace store
