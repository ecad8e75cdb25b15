/*
 * Takes paths apart, joins them again and names the hidden audio cache folder beside a package. A
 * path without a final file name gives none from the part readers, while path_with_extension hands
 * it back unchanged. Joined results pass through path_text, so a joined path can differ from the
 * bytes given when those are not UTF-8.
 */
#include "package/paths.hpp"

#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"

namespace tavik_package {
namespace fs = std::filesystem;

std::optional<std::string> path_file_name(const std::string& path) { return platform::final_file_name(path); }

std::optional<std::string> path_stem(const std::string& path) {
    auto name = platform::final_file_name(path);
    if (!name) return std::nullopt;
    return platform::name_stem(*name);
}

std::optional<std::string> path_utf8_stem(const std::string& path) {
    auto stem = path_stem(path);
    if (!stem || !platform::is_valid_utf8(*stem)) return std::nullopt;
    return stem;
}

std::optional<std::string> path_extension(const std::string& path) {
    auto name = platform::final_file_name(path);
    if (!name) return std::nullopt;
    const std::string stem = platform::name_stem(*name);
    // Covers both no extension and a bare trailing dot: "hearing.tavik" has 7 + 1 < 13 and gives
    // "tavik", while "hearing" has 7 + 1 >= 7 and gives none.
    if (stem.size() + 1 >= name->size()) return std::nullopt;
    return name->substr(stem.size() + 1);
}

std::string path_parent(const std::string& path) {
    fs::path parent;
    fs::path last;
    bool any = false;
    // Each component is appended only once a later one turns up, so the final one stays out.
    // "/a/./b/" skips "." and the empty last part and gives "/a"; a bare "b" gives "".
    for (const auto& part : fs::path(path)) {
        if (part.empty() || part == ".") continue;
        if (any) parent /= last;
        last = part;
        any = true;
    }
    return parent.string();
}

std::string path_with_extension(const std::string& path, const std::string& extension) {
    auto stem = path_stem(path);
    if (!stem) return path;
    return path_join(path_parent(path), platform::fitted_file_name(*stem, "." + extension));
}

std::string path_join(const std::string& parent, const std::string& name) {
    // `name` must be relative: joining an absolute path with "/" discards the parent.
    return path_text(parent.empty() ? fs::path(name) : fs::path(parent) / name);
}

std::string path_text(const fs::path& path) { return platform::lossy_utf8(path.native()); }
std::string package_cache_dir_name(const std::string& package_file_name) {
    // Only the exact ".tavik" is dropped: "hearing.TAVIK" beside "hearing.tavik" is another package
    // with audio of its own.
    const bool tavik = package_file_name.ends_with(".tavik");
    return platform::fitted_file_name("." + (tavik ? platform::name_stem(package_file_name) : package_file_name), "_tavik_assets");
}

std::optional<std::string> package_cache_dir(const std::string& package_path) {
    auto name = path_file_name(package_path);
    // Names that are not UTF-8 are refused because path_join would replace their bad bytes, and
    // two different packages could then share one folder.
    if (!name || !platform::is_valid_utf8(*name)) return std::nullopt;
    return path_join(path_parent(package_path), package_cache_dir_name(*name));
}

bool inside_package_cache(const std::string& path) {
    // The last component is left out, so a file that merely has such a name does not count.
    fs::path folders = fs::path(path).parent_path();
    for (const auto& part : folders) {
        std::string name = part.string();
        if (name.size() > 1 && name.starts_with(".") && name.ends_with("_tavik_assets")) return true;
    }
    return false;
}
}  // namespace tavik_package
