#pragma once
// Name rules shared by the directory listing, the uploads copy and the media file server.
#include <optional>
#include <string>
#include <string_view>

namespace desktop {
// The last named component of a path ("a/b/" -> "b", "a/./" -> "a"); nullopt for an empty path,
// a root, or a path that ends in "..".
std::optional<std::string> final_component(std::string_view path);

// The text after the last "." of a file name, lower-cased; nullopt when there is none (no dot, or
// a name whose only dot is its first character) or when the name is not valid UTF-8.
std::optional<std::string> lowercase_extension(std::string_view file_name);

// Unicode lower case of UTF-8 text (invalid bytes are replaced first).
std::string lowercase_utf8(std::string_view text);
}  // namespace desktop
