#pragma once
// Texts cut to a length: between characters, so that what is kept is still UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8 sequence
// (a byte that is not part of one counts as a character of its own).
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);
// The first `scalars` characters of a well-formed UTF-8 text, line feeds read as spaces when asked.
std::string first_scalars(std::string_view text, std::size_t scalars, bool line_feeds_as_spaces = false);
}  // namespace platform
