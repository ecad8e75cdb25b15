#pragma once
// The interface files compiled into the executable, and the rules by which a request path of the
// web view is answered from them.
#include <span>
#include <string_view>

namespace platform::assets {
struct Asset {
    std::string_view path;   // begins with "/"
    std::string_view bytes;  // exactly what the interface build produced
};

// The table generated at build time from the interface build (or the fallback page without one).
std::span<const Asset> embedded_assets();

// The asset a request path is answered with: the query and fragment are ignored, percent escapes
// decoded; "/" and any path whose last segment has no extension fall back to "/index.html" (routes
// of the single-page interface); nullptr for any other miss.
const Asset* resolve_request(std::span<const Asset> table, std::string_view request_path);

// The MIME type served for a path, by its extension. Modules and workers are "text/javascript".
std::string_view mime_type_for(std::string_view path);
}  // namespace platform::assets
