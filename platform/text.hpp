#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// The UTF-8 text without the characters of Unicode's White_Space property at either end (ASCII
// blanks and controls \t\n\v\f\r, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). Bytes that are not well-formed UTF-8 count as non-blank.
std::string_view trim_white_space(std::string_view text);

// Every occurrence of `from` (not empty) replaced by `to`, scanning on after each replacement.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lower(std::string_view text);
// Lines cut at each line feed, a carriage return before it dropped with it; a last line without a
// line feed still counts.
std::vector<std::string_view> split_lines(std::string_view text);
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);
}  // namespace platform
