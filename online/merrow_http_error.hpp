#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace online {
// The text for a cloud answer outside 200 to 299: "Server error {status}: {detail}", the detail
// being the JSON body's `error` and `message` (joined by " — "), else the trimmed body with line
// feeds as spaces, else a fixed hint for an empty body; either detail cut to 220 characters. A
// server may echo the request's credential: every occurrence of a non-empty `secret` in the body
// reads "[redacted]" before anything is cut, in the raw text and in a JSON body's decoded texts.
std::string merrow_format_http_error_status_body(std::uint16_t status, std::string_view body,
                                                 std::string_view secret = {});
}  // namespace online
