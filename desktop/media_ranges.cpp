/*
 * Renames the Range lines of a raw request header, and works out which bytes of a file a Range
 * value asks for. The two steps are independent and keep no state. A value that cannot be
 * understood counts as no range, so the whole file is the answer.
 */
#include "desktop/media_ranges.hpp"

#include <limits>
#include <optional>

#include "platform/text.hpp"

namespace desktop {
namespace {
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// Digits only; a value too large for 64 bits saturates (it lies past any file's end anyway).
std::optional<std::uint64_t> parse_position(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Compares before multiplying, so nothing wraps. 18446744073709551615 still fits exactly,
        // one more saturates, and a saturated value stays so while the remaining characters are
        // checked.
        v = v > (kHuge - d) / 10 ? kHuge : v * 10 + d;
    }
    return v;
}

// Whether the header line is named `name` (compared without case).
bool line_named(std::string_view line, std::string_view name) {
    // `name` must already be lower case, as only the line's side is lowered.
    const size_t colon = line.find(':');
    return colon != std::string_view::npos && platform::ascii_lower(line.substr(0, colon)) == name;
}
}  // namespace

// Lines that arrive already bearing the substitute name are dropped, so that name carries only
// what came in as Range. Bytes from the blank line on are copied unchanged.
std::string set_range_aside(std::string received) {
    size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) end = received.size();
    std::string out;
    out.reserve(received.size() + 16);
    size_t at = 0;
    bool request_line = true;
    while (at < end) {
        size_t eol = received.find('\n', at);
        // The last header line's own line break belongs to the terminator, so the line is cut at
        // `end` and the break follows with the final append.
        eol = eol == std::string::npos || eol > end ? end : eol + 1;
        const std::string_view line = std::string_view(received).substr(at, eol - at);
        at = eol;
        if (request_line) {
            request_line = false;
            out += line;
        } else if (line_named(line, "range")) {
            out += kRangeAsideHeader;
            out += line.substr(line.find(':'));
        } else if (!line_named(line, kRangeAsideHeader)) {
            out += line;
        }
    }
    out.append(received, end);
    return out;
}

ByteRangeAnswer answer_range(std::string_view range_header, std::uint64_t size) {
    const ByteRangeAnswer whole{};
    std::string_view value = platform::trim_white_space(range_header);
    if (platform::ascii_lower(value.substr(0, 6)) != "bytes=") return whole;
    std::string_view spec = platform::trim_white_space(value.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view first_text = platform::trim_white_space(spec.substr(0, dash));
    const std::string_view last_text = platform::trim_white_space(spec.substr(dash + 1));
    const ByteRangeAnswer unsatisfiable{ByteRangeAnswer::Unsatisfiable};

    if (first_text.empty()) {  // "-N": the last N bytes
        auto count = parse_position(last_text);
        if (!count) return whole;
        // Ruling out an empty file here keeps size - 1 from wrapping. For 1000 bytes, "bytes=-200"
        // gives 800 to 999 and "bytes=-5000" gives 0 to 999.
        if (*count == 0 || size == 0) return unsatisfiable;
        return {ByteRangeAnswer::Partial, *count >= size ? 0 : size - *count, size - 1};
    }
    auto first = parse_position(first_text);
    if (!first) return whole;
    std::uint64_t last = kHuge;
    if (!last_text.empty()) {
        auto parsed = parse_position(last_text);
        if (!parsed || *parsed < *first) return whole;
        last = *parsed;
    }
    // Also catches every start in an empty file, before size - 1 is used. For 1000 bytes,
    // "bytes=990-2000" gives 990 to 999, and "bytes=1000-" is unsatisfiable.
    if (*first >= size) return unsatisfiable;
    return {ByteRangeAnswer::Partial, *first, std::min(last, size - 1)};
}
}  // namespace desktop
