/*
 * Answers request paths from a table of in-memory files and picks a MIME type by extension. A
 * request is cut at its query or fragment, percent-decoded, given a leading slash and matched
 * exactly; only after a miss is the entry document considered. Both public functions judge the
 * extension by the last path segment alone.
 */
#include "platform/assets/assets.hpp"

#include <algorithm>
#include <string>

#include "platform/text.hpp"
#include "platform/url.hpp"

namespace platform::assets {
namespace {
constexpr std::string_view kEntryDocument = "/index.html";

struct MimeRow {
    std::string_view extension;
    std::string_view mime;
};
constexpr MimeRow kMimeTypes[] = {
    {"html", "text/html"},          {"htm", "text/html"},
    {"js", "text/javascript"},      {"mjs", "text/javascript"},
    {"css", "text/css"},            {"json", "application/json"},
    {"map", "application/json"},    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},          {"svg", "image/svg+xml"},
    {"png", "image/png"},           {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},         {"gif", "image/gif"},
    {"webp", "image/webp"},         {"ico", "image/x-icon"},
    {"woff", "font/woff"},          {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},            {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},          {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},           {"ogg", "audio/ogg"},
    {"wasm", "application/wasm"},
};

std::string_view last_segment(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension_of(std::string_view path) {
    auto name = last_segment(path);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// The result points into the table's own storage, so it is valid only as long as that is.
const Asset* find(std::span<const Asset> table, std::string_view path) {
    auto it = std::find_if(table.begin(), table.end(), [&](const Asset& a) { return a.path == path; });
    return it == table.end() ? nullptr : &*it;
}
}  // namespace

const Asset* resolve_request(std::span<const Asset> table, std::string_view request_path) {
    // Cutting comes before decoding, so an escaped %3F stays part of the file name instead of
    // starting a query. Without either mark, find_first_of gives npos and substr keeps the whole
    // path.
    request_path = request_path.substr(0, request_path.find_first_of("?#"));
    std::string path = platform::percent_decode(request_path);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    if (const Asset* hit = find(table, path)) return hit;
    // A trailing dot also leaves the extension empty, so "/a." gets the entry document; the answer
    // is still null when the table has none.
    if (extension_of(path).empty()) return find(table, kEntryDocument);
    return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
    // The rows are spelled in lower case and compared exactly, hence the lowering.
    const std::string ext = platform::ascii_lower(extension_of(path));
    for (const auto& row : kMimeTypes)
        if (row.extension == ext) return row.mime;
    return "application/octet-stream";
}
}  // namespace platform::assets
