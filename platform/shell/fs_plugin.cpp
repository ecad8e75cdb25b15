/*
 * Offers pages read access to files in the application's folders, and creation of those folders,
 * as named plugin functions. Each reading function is a plain reader wrapped by scoped(), which
 * takes the path from the arguments and lets readable_path resolve it before the reader runs.
 * Failures come back as results with a message.
 */
#include "platform/shell/fs_plugin.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json.hpp"
#include "platform/os_error.hpp"
#include "platform/shell/plugin_args.hpp"

namespace platform::shell {
namespace fs = std::filesystem;

namespace {
Result<std::string> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(fmt::format("failed to open file at path: {} with error: {}", path, os_error_text(errno)));
    std::ostringstream s;
    // For an empty file this sets the fail state of s, not of in, and the function returns an
    // empty string.
    s << in.rdbuf();
    if (in.bad()) return fail(fmt::format("failed to read file at path: {} with error: {}", path, os_error_text(errno)));
    return s.str();
}

using Reader = Result<json> (*)(const std::string& path);

Result<json> exists(const std::string& path) {
    // The error code overload does not throw: a path whose state cannot be found out counts as
    // absent. A path outside the folders never gets here and is reported as an error, not as
    // false.
    std::error_code ec;
    return json(fs::exists(path, ec));
}

Result<json> read_dir(const std::string& path) {
    std::error_code ec;
    json entries = json::array();
    // A failed increment sets ec and ends the loop, and the entries gathered so far are dropped in
    // favour of the error.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& e = *it;
        // Errors about one entry go here and leave its flag false, so a dangling link does not end
        // the listing. Directory and file tests follow links, so a link to a folder has both
        // isDirectory and isSymlink set.
        std::error_code s;
        entries.push_back({{"name", lossy_utf8(e.path().filename().string())},
                           {"isDirectory", e.is_directory(s)},
                           {"isFile", e.is_regular_file(s)},
                           {"isSymlink", e.is_symlink(s)}});
    }
    if (ec) return fail(fmt::format("failed to read directory at path: {} with error: {}", path, os_error_text(ec)));
    return entries;
}

Result<json> read_file(const std::string& path) {
    std::string bytes = TRY(read_bytes(path));
    json out = json::array();
    // The unsigned type matters: byte 0xFF becomes 255, where a signed char would give -1.
    for (unsigned char b : bytes) out.push_back(b);
    return out;
}

Result<json> read_text_file(const std::string& path) { return json(lossy_utf8(TRY(read_bytes(path)))); }

Result<json> read_text_file_lines(const std::string& path) {
    std::istringstream text(lossy_utf8(TRY(read_bytes(path))));
    json lines = json::array();
    for (std::string line; std::getline(text, line);) {
        // Drops one carriage return, so "a\r\n\r\nb\n" gives "a", "" and "b". The final line break
        // adds no empty line, and an empty file gives an empty list.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

PluginFn scoped(const AppFolders& folders, Reader reader) {
    // The folders are copied into the closure, so it does not depend on the caller's object.
    return [folders, reader](const json& args) -> Result<json> {
        std::string path = TRY(required_text_arg(args, "path"));
        // The reader gets the resolved path that passed the check, not the page's own text, so
        // what is opened is what was compared.
        return reader(TRY(readable_path(folders, path)));
    };
}

// Only the application's folders themselves may be created, never anything inside them.
PluginFn make_app_folder(const AppFolders& folders) {
    return [folders](const json& args) -> Result<json> {
        std::string path = TRY(required_text_arg(args, "path"));
        const auto roots = folders.readable_roots();
        // Compared by text alone, without resolving links: with /d/app as a root, /d/x/../app
        // matches and /d/app/sub does not.
        const fs::path wanted = fs::path(path).lexically_normal();
        if (std::none_of(roots.begin(), roots.end(), [&](const std::string& r) { return fs::path(r) == wanted; }))
            return fail(fmt::format("Creating {} is not allowed: only the application's own folders can be created", path));
        std::error_code ec;
        // Creates missing parents as well, and a folder that already exists is no error, so the
        // call can be repeated.
        fs::create_directories(wanted, ec);
        if (ec) return fail(fmt::format("failed to create directory at path: {} with error: {}", path, os_error_text(ec)));
        return json(nullptr);
    };
}
}  // namespace

Plugin make_fs_plugin(AppFolders folders) {
    Plugin p{"fs", {}};
    p.functions["exists"] = scoped(folders, exists);
    p.functions["read_dir"] = scoped(folders, read_dir);
    p.functions["read_file"] = scoped(folders, read_file);
    p.functions["read_text_file"] = scoped(folders, read_text_file);
    p.functions["read_text_file_lines"] = scoped(folders, read_text_file_lines);
    p.functions["mkdir"] = make_app_folder(folders);
    return p;
}

PluginFactory fs_plugin() {
    return [](const ShellOptions& options) -> Result<Plugin> {
        // The folders are worked out when the shell calls the factory, so a missing HOME surfaces
        // as a failure to make the plugin.
        return make_fs_plugin(TRY(app_folders(options.identity.identifier)));
    };
}
}  // namespace platform::shell
