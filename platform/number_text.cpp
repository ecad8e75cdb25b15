#include "platform/number_text.hpp"

#include <charconv>
#include <fmt/format.h>

namespace platform {
std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes no leading '+', and is independent of the process locale.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string shortest_decimal(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find('e') == std::string::npos) return text;
    // Very large or small magnitudes: spell the digits out, then drop trailing zeros.
    text = fmt::format("{:.17f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}
}  // namespace platform
