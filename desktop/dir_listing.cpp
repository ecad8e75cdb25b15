/*
 * Lists a directory by reading its names, describing each visible one with two status calls, and
 * sorting the result before returning it. The bytes the system gave are used for file access,
 * while the reported name and path are made valid UTF-8. A separate function turns one described
 * entry into JSON.
 */
#include "desktop/dir_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "desktop/file_names.hpp"
#include "platform/os_error.hpp"

namespace desktop {
namespace {
// Whole milliseconds, rounded down: 1 s and 1,999,999 ns give 1001. Times before 1970 give none,
// since the result is unsigned.
std::optional<std::uint64_t> epoch_ms(const struct timespec& t) {
    if (t.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

DirEntryInfo describe_entry(const std::string& dir_path, const std::string& raw_name) {
    const std::string raw_path = (std::filesystem::path(dir_path) / raw_name).string();
    DirEntryInfo e;
    e.name = platform::lossy_utf8(raw_name);
    e.path = platform::lossy_utf8(raw_path);
    struct stat target {};
    // stat follows links, so a link to a folder counts as a folder; a broken link fails here and
    // is listed as a non-folder.
    e.is_dir = ::stat(raw_path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    // Size and time describe the entry itself, so a link reports its own facts.
    struct stat own {};
    // If this fails, for instance because the entry has just been removed, it is still listed,
    // without size or time.
    if (::lstat(raw_path.c_str(), &own) == 0) {
        if (!e.is_dir) e.size_bytes = static_cast<std::uint64_t>(own.st_size);
        e.modified_ms = epoch_ms(own.st_mtim);
    }
    if (!e.is_dir) e.extension = lowercase_extension(e.name);
    return e;
}
}  // namespace

platform::ordered_json dir_entry_to_json(const DirEntryInfo& e) {
    // An absent value becomes null, so the key is present in every object.
    auto opt = [](const auto& v) -> platform::ordered_json {
        if (!v) return nullptr;
        return *v;
    };
    platform::ordered_json j;
    j["name"] = e.name;
    j["path"] = e.path;
    j["is_dir"] = e.is_dir;
    j["size_bytes"] = opt(e.size_bytes);
    j["modified_ms"] = opt(e.modified_ms);
    j["extension"] = opt(e.extension);
    return j;
}

void sort_dir_entries(std::vector<DirEntryInfo>& entries) {
    // Each lower-cased key is computed once, not at every comparison. The pointers lead into
    // `entries`, which must stay unchanged until its elements have been moved out below.
    std::vector<std::pair<std::string, DirEntryInfo*>> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) keyed.emplace_back(lowercase_utf8(e.name), &e);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second->is_dir != b.second->is_dir) return a.second->is_dir;
        return a.first < b.first;  // std::string compares bytes as unsigned char
    });
    std::vector<DirEntryInfo> sorted;
    sorted.reserve(entries.size());
    for (auto& k : keyed) sorted.push_back(std::move(*k.second));
    entries = std::move(sorted);
}

Result<std::vector<DirEntryInfo>> list_directory_entries(const std::string& dir_path) {
    struct stat st {};
    if (::stat(dir_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("Path is not a directory");
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_path.c_str()), ::closedir);
    if (!dir) return fail("Failed to read directory: " + platform::os_error_text(errno));
    std::vector<DirEntryInfo> entries;
    while (const dirent* d = ::readdir(dir.get())) {
        const std::string raw_name = d->d_name;
        // Also drops "." and "..", which readdir reports like other names.
        if (platform::lossy_utf8(raw_name).starts_with(".")) continue;
        entries.push_back(describe_entry(dir_path, raw_name));
    }
    sort_dir_entries(entries);
    return entries;
}
}  // namespace desktop
