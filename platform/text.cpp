/*
 * Trims, lower-cases, splits and edits text byte by byte, without consulting the locale. Trimming
 * decodes one UTF-8 sequence at a time from either end and tests its code point; the case helpers
 * touch ASCII letters alone. Trimming and splitting return views into the caller's buffer, which
 * must outlive them.
 */
#include "platform/text.hpp"

#include <cstdint>

namespace platform {
namespace {
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white-space character encoded at the start of `s`: its length in bytes, or 0 when the text
// starts with anything else. Every White_Space character is at most three bytes long.
size_t white_space_prefix(std::string_view s) {
    // A plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
    // and pass for ASCII.
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    if (b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
    if ((b(0) & 0xE0) == 0xC0 && s.size() >= 2 && (b(1) & 0xC0) == 0x80)
        return is_white_space(((b(0) & 0x1F) << 6) | (b(1) & 0x3F)) ? 2 : 0;
    // Three bytes carry 4, 6 and 6 bits: E3 80 80 gives 3 << 12, which is U+3000.
    if ((b(0) & 0xF0) == 0xE0 && s.size() >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
        return is_white_space(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)) ? 3 : 0;
    return 0;
}

// Same for the end of `s`.
size_t white_space_suffix(std::string_view s) {
    // The match must fill the whole tail: for "a b", the tail " b" starts with a blank of length
    // 1, not 2, so nothing is cut.
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (white_space_prefix(s.substr(s.size() - len)) == len) return len;
    return 0;
}
}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (size_t n = white_space_suffix(text)) text.remove_suffix(n);
    return text;
}
}  // namespace platform

namespace platform {
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "a\r\n\nb\n" gives "a", "" and "b": a closing line feed adds no empty line, and empty text gives
// no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without a line feed after it, a final '\r' is kept as text.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap around for a shorter text.
    return text.size() >= suffix.size() && ascii_lower(text.substr(text.size() - suffix.size())) == ascii_lower(suffix);
}
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends. An empty `from`
    // would match at each new position and loop forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
}  // namespace platform
