/*
 * Cleans text in three passes: line breaks are unified, each line is trimmed, then the joined
 * result is trimmed.
 */
#include "desktop/text_lines.hpp"

#include <algorithm>

#include "platform/text.hpp"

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
        // Steps over the line feed of a pair, so "a\r\nb" gives one break, not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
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
        // Only the first line has pos 0, so a leading blank line still gets its separator.
        if (pos > 0) joined += '\n';
        joined += platform::trim_white_space(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    // Blank lines at the ends are bare line feeds by now; this pass removes them.
    return std::string(platform::trim_white_space(joined));
}
}  // namespace desktop
