/*
 * Works out where the application keeps its files and decides whether a path given to it may be
 * read. app_folders derives the folders from the environment, and readable_path compares a
 * resolved path with them.
 */
#include "platform/shell/folders.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "platform/env.hpp"

namespace platform::shell {
namespace fs = std::filesystem;

namespace {
// An XDG base directory: the variable when it holds an absolute path, else the default under HOME.
Result<std::string> base_dir(const char* variable, std::string_view home_relative) {
    // An empty or relative value counts as unset. HOME is needed only then, so it may be missing
    // when the variables hold absolute paths.
    if (auto v = env_var(variable); v && !v->empty() && v->front() == '/') return *v;
    auto home = env_var("HOME");
    if (!home || home->empty()) return fail("No HOME env");
    return *home + "/" + std::string(home_relative);
}

// weakly_canonical resolves the part of the path that exists and tidies the rest, so a file not
// yet created can be tested too.
fs::path canonical_or_self(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

// Compares whole components, so /a/bc is not within /a/b, as a text prefix test would have it. A
// path is within itself.
bool is_within(const fs::path& path, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}
}  // namespace

Result<AppFolders> app_folders(std::string_view identifier) {
    const std::string id(identifier);
    AppFolders f;
    f.config = TRY(base_dir("XDG_CONFIG_HOME", ".config")) + "/" + id;
    f.data = TRY(base_dir("XDG_DATA_HOME", ".local/share")) + "/" + id;
    f.cache = TRY(base_dir("XDG_CACHE_HOME", ".cache")) + "/" + id;
    f.log = f.data + "/logs";
    f.webview_data = f.data + "/webview";
    f.webview_cache = f.cache + "/webview";
    return f;
}

Result<std::string> readable_path(const AppFolders& folders, std::string_view path) {
    fs::path p{std::string(path)};
    if (!p.is_absolute()) return fail(fmt::format("Path {} is not absolute", path));
    const fs::path target = canonical_or_self(p);
    // Tested before the roots, because the web view's folders lie below data and cache and would
    // pass as readable.
    for (const auto& hidden : {folders.webview_data, folders.webview_cache})
        if (is_within(target, canonical_or_self(hidden)))
            return fail(fmt::format("Path {} is outside the application's folders", path));
    for (const auto& root : folders.readable_roots())
        if (is_within(target, canonical_or_self(root))) return target.string();
    return fail(fmt::format("Path {} is outside the application's folders", path));
}
}  // namespace platform::shell
