#include "desktop/text_lines.hpp"

#include <algorithm>
#include <cstdint>

namespace desktop {
std::string normalize_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

namespace {
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the UTF-8 sequence starting at `s[i]` and its code point; an ill-formed byte counts as
// one non-space character so that trimming never cuts into it.
size_t decode_at(std::string_view s, size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    return len;
}

// Start of the code point that ends just before `end`.
size_t start_of_last(std::string_view s, size_t end) {
    size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}
}  // namespace

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        size_t len = decode_at(text, begin, cp);
        if (!is_white_space(cp)) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = start_of_last(text, end);
        char32_t cp;
        size_t len = decode_at(text, start, cp);
        if (start + len != end || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string clean_document_text(std::string_view text) {
    const std::string normalized = normalize_line_breaks(text);
    std::string joined;
    joined.reserve(normalized.size());
    size_t pos = 0;
    while (true) {
        size_t nl = normalized.find('\n', pos);
        std::string_view line = std::string_view(normalized).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (pos > 0) joined += '\n';
        joined += trim_white_space(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return std::string(trim_white_space(joined));
}
}  // namespace desktop
