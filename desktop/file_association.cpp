/*
 * Makes the desktop open the application's file types with the running executable. For each type
 * it works out two paths under HOME, compares the installed entry's Exec line with the one it
 * would write, and stops there when they match. Otherwise it creates the folders, replaces both
 * files and refreshes the caches. Errors up to the file writes go back to the caller; the cache
 * tools only log theirs, and so does the startup loop.
 */
#include "desktop/file_association.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop/file_io.hpp"
#include "desktop/hooks.hpp"
#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace desktop::file_association {
namespace {
namespace fs = std::filesystem;

struct Paths {
    std::string packages_dir;
    std::string applications_dir;
    std::string package_file;
    std::string desktop_file;
};

Paths paths_for(const std::string& home, const FileType& type) {
    Paths p;
    p.packages_dir = (fs::path(home) / ".local/share/mime/packages").string();
    p.applications_dir = (fs::path(home) / ".local/share/applications").string();
    p.package_file = (fs::path(p.packages_dir) / fmt::format("kestrin-{}.xml", type.extension)).string();
    p.desktop_file = (fs::path(p.applications_dir) / fmt::format("kestrin-{}.desktop", type.extension)).string();
    return p;
}

// A path as a quoted string with backslash escapes, for error texts.
std::string quoted(const std::string& path) { return platform::dump_json(platform::json(path)); }

// Follows links, and any stat error counts as absent, so a dangling link leads to a fresh write.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The first "Exec=" line, line ends LF or CR LF.
std::optional<std::string> exec_line_of(const std::string& text) {
    for (std::string_view line : platform::split_lines(text))
        if (line.starts_with("Exec=")) return std::string(line);
    return std::nullopt;
}

// Logs a program that cannot be started and one that exits with an error separately, and returns
// normally from both: the files are already written by then.
void run_optional_command(const std::string& program, const std::string& argument) {
    auto out = platform::Command(program).arg(argument).output();
    if (!out) {
        platform::log::warn(platform::log::tags::kAssoc, fmt::format("could not run {}: {}", program, out.error()));
        return;
    }
    if (!out->status.success()) {
        const std::string err = platform::lossy_utf8(out->stderr_bytes);
        platform::log::warn(platform::log::tags::kAssoc, fmt::format("{} failed: {}", program, platform::trim_white_space(err)));
    }
}

// The kernel's link names the running binary whatever argv[0] holds.
Result<std::string> current_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("Failed to resolve current executable: " + platform::os_error_text(ec));
    return exe.string();
}

// A directory that exists already is a success, since create_directories leaves `ec` clear for it.
Status create_dirs(const std::string& dir, const char* what) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(fmt::format("Failed to create {}: {}", what, platform::os_error_text(ec)));
    return {};
}
}  // namespace

// Escapes in two passes, whose order matters: the first builds the Exec argument, the second
// encodes it as a key file string. The path /opt/a b$ becomes "/opt/a b\$" with its quotes, then
// "/opt/a b\\$". A backslash in the path therefore ends up as four.
std::string exec_argument(std::string_view executable) {
    // Characters that make the desktop-entry format require a quoted argument.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool needs_quotes = executable.find_first_of(reserved) != std::string_view::npos;
    std::string arg;
    for (char c : executable) {
        if (c == '%') {
            arg += "%%";  // a single % would start a field code
            continue;
        }
        // Inside double quotes these four still have a meaning of their own; the other reserved
        // characters need only the quotes.
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    if (needs_quotes) arg = "\"" + arg + "\"";
    // The general string escapes of the key file format apply on top of the Exec quoting.
    std::string escaped;
    // Runs over the finished argument so that the backslashes added above are doubled too.
    for (char c : arg) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// The fields go in without XML escaping, so a FileType must hold no markup characters such as "&"
// or "<".
std::string mime_package_text(const FileType& type) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"{}\">\n"
        "    <comment>{}</comment>\n"
        "    <glob pattern=\"*.{}\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n",
        type.mime_type, type.comment, type.extension);
}

// exec_argument doubles each "%" of the path, which leaves the %f here as the line's only field
// code; the launcher puts the opened file there.
std::string desktop_entry_text(const FileType& type, std::string_view executable) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=TAVIK\n"
        "Comment={}\n"
        "Exec={} %f\n"
        "Icon=kestrin\n"
        "Terminal=false\n"
        "MimeType={};\n"
        "Categories=AudioVideo;Audio;\n",
        type.comment, exec_argument(executable), type.mime_type);
}

Status register_extension_for(const FileType& type, const std::string& executable) {
    auto home = platform::env_var("HOME");
    if (!home) return fail("HOME is not set");
    const Paths p = paths_for(*home, type);
    // Must be built exactly as in desktop_entry_text; if the two differ, the check below never
    // matches and every run rewrites both files.
    const std::string expected_exec = "Exec=" + exec_argument(executable) + " %f";

    if (exists(p.package_file) && exists(p.desktop_file)) {
        auto entry = read_utf8_file(p.desktop_file);
        if (!entry) return fail(fmt::format("Failed to read {}: {}", quoted(p.desktop_file), entry.error()));
        // Only this line is compared, so other changes to the generated texts do not cause a
        // rewrite by themselves.
        if (exec_line_of(*entry) == expected_exec) {
            platform::log::info(platform::log::tags::kAssoc, fmt::format("Linux .{} handler already registered", type.extension));
            return {};
        }
    }
    TRY_STATUS(create_dirs(p.packages_dir, "mime packages dir"));
    TRY_STATUS(create_dirs(p.applications_dir, "applications dir"));
    if (auto w = platform::replace_file(p.package_file, mime_package_text(type)); !w)
        return fail(fmt::format("Failed to write {}: {}", quoted(p.package_file), w.error()));
    // Written last because its Exec line marks the registration as done: a failed package write
    // returns first, and the next run tries again.
    if (auto w = platform::replace_file(p.desktop_file, desktop_entry_text(type, executable)); !w)
        return fail(fmt::format("Failed to write {}: {}", quoted(p.desktop_file), w.error()));
    refresh_linux_mime_caches(*home);
    platform::log::info(
        platform::log::tags::kAssoc, fmt::format("registered Linux .{} handler (user MIME + desktop entry)", type.extension));
    return {};
}

Status register_extension(const FileType& type) {
    return register_extension_for(type, TRY(current_executable()));
}

// The MIME tool is given the parent of the packages folder, the desktop tool the folder holding
// the entries.
void refresh_linux_mime_caches(const std::string& home) {
    run_optional_command("update-mime-database", home + "/.local/share/mime");
    run_optional_command("update-desktop-database", home + "/.local/share/applications");
}
}  // namespace desktop::file_association

namespace desktop {
// Each type is registered on its own, so a failure with one does not keep the next from being
// tried.
void self_register_file_associations() {
    for (const auto& type : file_association::kFileTypes)
        if (auto r = file_association::register_extension(type); !r)
            platform::log::warn(platform::log::tags::kAssoc, fmt::format("{} self-registration skipped: {}", type.extension, r.error()));
}
}  // namespace desktop
