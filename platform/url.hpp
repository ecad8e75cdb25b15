#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {
// Percent-decodes bytes ("%20" -> ' '); malformed escapes are kept as written.
std::string percent_decode(std::string_view text);
// Percent-encodes every byte except unreserved ones (A-Z a-z 0-9 - _ . ~).
std::string percent_encode(std::string_view text);

// For an absolute URL with a hierarchical path and no host or the host "localhost": the local
// path it denotes (segments percent-decoded, dot segments resolved, invalid UTF-8 replaced).
// Anything else (not a URL, another host, an opaque path) gives nullopt.
std::optional<std::string> local_path_of_url(std::string_view text);
}  // namespace platform
