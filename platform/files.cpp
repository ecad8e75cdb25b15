/*
 * Opens, copies and names files, and turns system errors into the texts shown to the user. The
 * descriptor functions work on raw numbers whose closing is left to the caller or to Fd. Two ways
 * of finding a free name share the numbering "_1", "_2" and fitted_file_name:
 * unique_library_copy_dest only looks, while claim_free_file creates the file and so holds the
 * name.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_names.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace platform {
Result<int> open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(os_error_text(errno));
    struct stat st {};
    // Picks the error before ::close can overwrite errno; 0 with a non-regular type means a pipe,
    // socket or device.
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(err ? os_error_text(err) : std::string("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Fd::~Fd() {
    if (fd >= 0) ::close(fd);
}

Status write_all(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before any byte is written is no failure; the same range is tried
        // again.
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(os_error_text(errno));
        done += static_cast<size_t>(put);
    }
    return {};
}

Status copy_contents(int from, int to) {
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(os_error_text(errno));
        if (got == 0) return {};
        // Only the bytes just read are passed on, as a read may fill less than the buffer.
        TRY_STATUS(write_all(to, std::string_view(buffer.data(), static_cast<size_t>(got))));
    }
}

namespace fs = std::filesystem;

namespace {
constexpr int kNoSpace = 28;
constexpr int kNumberedNames = 999;

bool says_disk_full(const std::string& text) {
    return text.find("No space left") != std::string::npos || text.find("no space left") != std::string::npos;
}

// The number can be compared with an errno value only in these two categories.
bool is_os_error(const std::error_code& e) {
    return e.category() == std::system_category() || e.category() == std::generic_category();
}

}  // namespace

bool exists_following_links(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::optional<std::string> final_file_name(const std::string& path) {
    std::optional<std::string> last;
    for (const auto& part : fs::path(path)) {
        std::string s = part.string();
        // ".." is not skipped, so "a/b/." gives "b" while "a/.." ends on ".." and gives none.
        if (s.empty() || s == "." || s == "/") continue;
        last = s;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
}

std::string name_stem(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<std::string> usable_stem(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string stem = name_stem(name);
    if (stem.empty() || !is_valid_utf8(stem)) return std::nullopt;
    return stem;
}

std::string io_error_message(const std::error_code& error) {
    // The number is tested first; the text search then covers errors of other categories.
    if (is_os_error(error) && error.value() == kNoSpace) return kDiskFullText;
    std::string text = os_error_text(error);
    return says_disk_full(text) ? std::string(kDiskFullText) : text;
}

std::string io_error_message(int errnum) { return io_error_message(std::error_code(errnum, std::system_category())); }

Result<std::string> unique_library_copy_dest(const fs::path& dest_dir, const std::string& source_path) {
    auto name = final_file_name(source_path);
    if (!name) return fail("Invalid source file path");
    fs::path first = dest_dir / *name;
    if (!exists_following_links(first)) return first.string();

    fs::path file(*name);
    std::string stem = file.stem().string();
    std::string ext = file.extension().string();  // ".gz", or empty
    if (stem.empty() || !is_valid_utf8(stem)) stem = "file";
    // A lone "." is no extension: "out." becomes "out_1". For "a.tar.gz" the first numbered name
    // is "a.tar_1.gz".
    if (ext.size() <= 1 || !is_valid_utf8(ext)) ext.clear();
    for (int i = 1; i <= kNumberedNames; ++i) {
        fs::path candidate = dest_dir / fitted_file_name(stem, fmt::format("_{}{}", i, ext));
        if (!exists_following_links(candidate)) return candidate.string();
    }
    return fail("Could not find unique destination for library copy");
}

std::expected<std::string, std::error_code> claim_free_file(const fs::path& dir, const std::string& stem,
                                                            const std::string& ext) {
    for (int i = 0;; ++i) {
        fs::path candidate = dir / (i == 0 ? fitted_file_name(stem, ext) : fitted_file_name(stem, fmt::format("_{}{}", i, ext)));
        // O_EXCL makes the check and the creation one step; a name already taken fails with EEXIST
        // and the next number is tried.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate.string();
        }
        // Any other error, such as a missing folder, would recur for each number, and this loop
        // has no upper limit.
        if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::system_category()));
    }
}
}  // namespace platform
