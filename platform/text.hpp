#pragma once
// Small text helpers shared by the parsers of program output.
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// Without white space at both ends (ASCII white space).
std::string_view trim(std::string_view text);
// ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lower(std::string_view text);
// Lines cut at each line feed, a carriage return before it dropped with it; a last line without a
// line feed still counts.
std::vector<std::string_view> split_lines(std::string_view text);
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);
}  // namespace platform
