#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace online {
// The text for a cloud answer outside 200 to 299: "Server error {status}: {detail}", the detail
// being the JSON body's `error` and `message` (joined by " — "), else the trimmed body's first 220
// characters with line feeds as spaces, else a fixed hint for an empty body.
std::string merrow_format_http_error_status_body(std::uint16_t status, std::string_view body);
}  // namespace online
