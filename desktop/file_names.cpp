/*
 * Takes paths and file names apart as plain text, without asking the file system, and lower-cases
 * extensions by Unicode rules.
 */
#include "desktop/file_names.hpp"

#include <glib.h>

#include "platform/json.hpp"

namespace desktop {
std::optional<std::string> final_component(std::string_view path) {
    std::optional<std::string_view> last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        // Empty parts and "." never replace the last name, but ".." does: "a/../b" gives "b",
        // while "a/b/.." gives nullopt.
        if (!part.empty() && part != ".") last = part;
        pos = end + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return std::string(*last);
}

std::string lowercase_utf8(std::string_view text) {
    const std::string valid = platform::lossy_utf8(text);
    gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out(lower);
    g_free(lower);
    return out;
}

std::optional<std::string> lowercase_extension(std::string_view file_name) {
    if (!platform::is_valid_utf8(file_name) || file_name == "..") return std::nullopt;
    // Only the last dot counts: "a.tar.gz" gives "gz", and "a." gives an empty string, not
    // nullopt.
    const size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return lowercase_utf8(file_name.substr(dot + 1));
}
}  // namespace desktop
