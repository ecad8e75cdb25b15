#include "platform/json.hpp"

#include <fmt/format.h>

namespace platform {
std::string dump_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string dump_json(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {
// Describes a parse failure the way users of the stored text expect: what went wrong, then the
// one-based line and the column of the last character read (0 when nothing was read on the line).
struct Position {
    size_t line = 1, column = 0;
};

Position position_at(std::string_view text, size_t consumed) {
    Position p;
    for (size_t i = 0; i < consumed && i < text.size(); ++i) {
        if (text[i] == '\n') { ++p.line; p.column = 0; }
        else ++p.column;
    }
    return p;
}

bool only_whitespace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

std::string classify(std::string_view text, size_t consumed) {
    if (only_whitespace(text)) return "EOF while parsing a value";
    if (consumed >= text.size()) {
        // Ran out of input inside something.
        size_t i = text.find_first_not_of(" \t\r\n");
        char first = i == std::string_view::npos ? '\0' : text[i];
        if (first == '[') return "EOF while parsing a list";
        if (first == '{') return "EOF while parsing an object";
        if (first == '"') return "EOF while parsing a string";
        return "EOF while parsing a value";
    }
    // Stray content after a complete value.
    return "expected value";
}
}  // namespace

Result<json> parse_json(std::string_view text) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        size_t consumed = e.byte == 0 ? 0 : e.byte - 1;
        // nlohmann reports the byte just past the offending character.
        std::string what = classify(text, e.byte > text.size() ? text.size() : consumed);
        std::string msg(e.what());
        if (msg.find("unexpected end of input") == std::string::npos && consumed < text.size()) {
            // A value was complete and more followed, or a bad token was met.
            what = msg.find("expected end of input") != std::string::npos ? "trailing characters" : "expected value";
            Position p = position_at(text, consumed + 1);
            return fail(fmt::format("{} at line {} column {}", what, p.line, p.column));
        }
        Position p = position_at(text, text.size());
        return fail(fmt::format("{} at line {} column {}", what, p.line, p.column));
    }
}

bool is_valid_utf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        // Find the longest valid sequence starting here (1..4 bytes).
        bool ok = false;
        for (size_t len = 1; len <= 4 && i + len <= s.size(); ++len) {
            if (is_valid_utf8(s.substr(i, len))) {
                out.append(s.substr(i, len));
                i += len;
                ok = true;
                break;
            }
        }
        if (!ok) {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
}  // namespace platform
