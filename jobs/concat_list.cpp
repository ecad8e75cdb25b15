/*
 * Builds the text of a concat list from input paths and writes it to disk. concat_list_text passes
 * the paths in order through list_line, and the first one refused ends the build.
 * write_concat_list_file builds the whole text before it opens anything, so a refused path leaves
 * an existing list file untouched.
 */
#include "jobs/concat_list.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace jobs {
namespace {
// The path as it can be shown in one line of an error text.
std::string shown_on_one_line(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

Result<std::string> list_line(const std::string& path) {
    if (path.find_first_of("\n\r") != std::string::npos)
        return fail(fmt::format("Cannot join a file whose path holds a line break: {}", shown_on_one_line(path)));
    std::string absolute = path;
    // An empty path skips this step and gives "file ''"; if the lookup fails, the path is written
    // as it came.
    if (!path.empty() && path.front() != '/') {
        std::error_code ec;
        auto abs = std::filesystem::absolute(path, ec);
        if (!ec) absolute = abs.string();
    }
    std::string line = "file '";
    for (char c : absolute) {
        // /a/it's.wav becomes file '/a/it'\''s.wav'.
        if (c == '\'') line += "'\\''";
        else line += c;
    }
    line += "'\n";
    return line;
}
}  // namespace

Result<std::string> concat_list_text(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& p : paths) text += TRY(list_line(p));
    return text;
}

Status write_concat_list_file(const std::vector<std::string>& paths, const std::string& list_path,
                              const ConcatListTexts& texts) {
    std::string text = TRY(concat_list_text(paths));
    int fd = ::open(list_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(texts.create_failed + platform::os_error_text(errno));
    std::string_view rest = text;
    while (!rest.empty()) {
        // write() may take fewer bytes than offered, so the view shrinks by what was taken until
        // nothing is left.
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close() may overwrite errno.
            int err = errno;
            ::close(fd);
            return fail(texts.write_failed + platform::os_error_text(err));
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) return fail(texts.write_failed + platform::os_error_text(errno));
    return {};
}
}  // namespace jobs
