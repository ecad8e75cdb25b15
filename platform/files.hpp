#pragma once
// File naming and file-error texts shared by the store's import and the audio operations.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/result.hpp"

namespace platform {
// The fixed sentence that replaces every out-of-disk-space error.
inline constexpr const char* kDiskFullText =
    "Not enough disk space. Processing many files uses temporary storage. Free space on your system drive "
    "(where temp files are stored) or try fewer files at once.";

// The error's own text ("No such file or directory (os error 2)"), or the fixed sentence when the
// disk is full (error number 28, or a text that says "no space left").
std::string io_error_message(const std::error_code& error);
std::string io_error_message(int errnum);

// Opens a regular file for reading (links followed) and answers its descriptor, which the caller
// closes. The open does not block and the type is checked before anything reads, so a pipe (which
// would wait for a writer for ever), a device or a folder is refused at once: "not a regular
// file", "Is a directory (os error 21)", or the system's text of a failed open.
Result<int> open_regular_file(const std::string& path);

// A descriptor closed at scope end.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
};

// Writes all of `bytes` to `fd`, in as many writes as it takes; the system's text on failure.
Status write_all(int fd, std::string_view bytes);
// Copies what `from` reads to `to` until `from` ends; the system's text on failure.
Status copy_contents(int from, int to);

// True when the path's status can be read, symbolic links followed: a folder counts, a dangling
// link does not.
bool exists_following_links(const std::filesystem::path& path);

// The path's last named component, trailing separators and "." steps passed over; none for an
// empty path, the root, or a path whose last component is "..".
std::optional<std::string> final_file_name(const std::string& path);

// A file name without its last extension: "a.tar.gz" gives "a.tar", "out." gives "out", and a
// name whose only dot is its first character (".hidden") is its own stem.
std::string name_stem(const std::string& name);

// The stem of the path's last component when that is a file name ("/rec/" has none) and the stem
// is valid UTF-8 and not empty.
std::optional<std::string> usable_stem(const std::string& path);

// A name that is free in `dest_dir` for a copy of `source_path`: its own file name, else
// "{stem}_{i}.{ext}" (or "{stem}_{i}") for the first free i in 1..999. Decides only; creates
// nothing. "Invalid source file path", "Could not find unique destination for library copy".
Result<std::string> unique_library_copy_dest(const std::filesystem::path& dest_dir, const std::string& source_path);

// Creates an empty file under the first free one of "{stem}{ext}", "{stem}_1{ext}", ... in `dir`
// and returns its path. Creating it exclusively claims the name, so two writers never pick the
// same one. Fails with the system's error for the file.
std::expected<std::string, std::error_code> claim_free_file(const std::filesystem::path& dir, const std::string& stem,
                                                            const std::string& ext);
}  // namespace platform
