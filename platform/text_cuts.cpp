#include "platform/text_cuts.hpp"

namespace platform {
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    // A cut before a continuation byte falls inside the sequence its lead byte (at most three
    // bytes back) began: that whole sequence goes.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t start = end;
    while (start > 0 && end - start < 3 && (byte(start) & 0xC0) == 0x80) --start;
    return text.substr(0, start < end && byte(start) >= 0xC0 ? start : end);
}

std::string first_scalars(std::string_view text, std::size_t scalars, bool line_feeds_as_spaces) {
    std::string out;
    std::size_t count = 0;
    for (unsigned char c : text) {
        const bool starts_scalar = (c & 0xC0) != 0x80;
        if (starts_scalar && count++ == scalars) break;
        out += c == '\n' && line_feeds_as_spaces ? ' ' : static_cast<char>(c);
    }
    return out;
}
}  // namespace platform
