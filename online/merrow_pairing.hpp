#pragma once
// Pairing this device with an account on the cloud service: the service hands out a one-time
// code, the user approves it on the service's device page, and the interface polls for the
// approval, which carries the device's key. Neither exchange sends a key.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
struct MerrowLinkResponse {
    std::string code;
    std::string pollUrl;
    std::string expiresAt;
};

struct MerrowPollResponse {
    std::string status;
    std::optional<std::string> apiKey;
};

// The answers read from the service's JSON text ("struct MerrowLinkResponse" / "…PollResponse"
// name the records in failure texts) and written as replies, keys in declared order.
Result<MerrowLinkResponse> read_link_response(std::string_view text);
Result<MerrowPollResponse> read_poll_response(std::string_view text);
platform::ordered_json to_json(const MerrowLinkResponse& link);
platform::ordered_json to_json(const MerrowPollResponse& poll);

// The poll address to use: one that names no host or a loopback host is moved onto the scheme,
// host and port of `base`; others come back serialised; anything unusable gives
// base + "/api/auth/desktop/poll?code=" + code.
std::string normalize_merrow_poll_url(std::string_view base, std::string_view poll_url, std::string_view code);

// Asks the service for a pairing code, rewrites its poll address and opens the device page.
Result<MerrowLinkResponse> merrow_link_device(const std::optional<std::string>& device_name);
// Reads the pairing's state from `poll_url`, refused before sending unless it is an absolute
// http(s) address that keeps the key it answers out of clear text.
Result<MerrowPollResponse> merrow_poll_link(const std::string& poll_url);
}  // namespace online
