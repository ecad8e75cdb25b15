#pragma once
// How the core talks to the cloud service: one fresh HTTP exchange per command, nothing retried,
// and failures turned into the texts the interface compares ("not_connected", "unauthorized") or
// shows ("Network error: …", "Server error …", "Parse error: …").
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace store {
class Db;
}

namespace online {
// The bounds of every exchange with the service unless a request sets its own: the most bytes an
// answer may have, and the time from connecting to its last byte (60 s; tests shorten it).
inline constexpr std::uint64_t kMerrowAnswerLimitBytes = 4u << 20;
std::chrono::milliseconds merrow_request_time_limit();
void set_merrow_request_time_limit(std::chrono::milliseconds limit);

// A keyed exchange: the stored key read through the store's credential rule ("not_connected"
// without one, nothing sent), the base address resolved after it, refused with "Network error: …"
// when it would carry the key in clear (plain http off loopback), then `method` to base + `path`
// with "Authorization: Bearer {key}" (and the JSON body, when given). 401 gives "unauthorized";
// a successful answer must be JSON, whatever value it holds. Neither key nor address is logged.
// `bounds` replaces the exchange's default bounds for an answer that may be larger or slower.
struct MerrowAnswerBounds {
    std::uint64_t max_body_bytes = kMerrowAnswerLimitBytes;
    std::optional<std::chrono::milliseconds> total_limit;  // none: merrow_request_time_limit()
};
Result<platform::json> merrow_keyed_request(std::string_view method, std::string_view path,
                                            const std::optional<std::string>& json_body = std::nullopt,
                                            const MerrowAnswerBounds& bounds = {});

// The pieces of a keyed exchange, for callers that read the key themselves or judge some statuses
// their own way (the push reads the key with the rest of the store and takes 404 as "skipped").
// The stored key under the store's credential rule; "not_connected" without one.
Result<std::string> read_merrow_key(store::Db& db);
// The base address, refused with "Network error: …" when it would carry a credential in clear
// (anything but https, or plain http to a loopback host): keyed requests, and the pairing, whose
// answer leads to the key.
Result<std::string> merrow_service_base();
// `method` to `url` with "Authorization: Bearer {key}" and, when given, the JSON body.
platform::http::Request merrow_keyed(std::string method, std::string url, const std::string& key,
                                     const std::optional<std::string>& json_body = std::nullopt);
// Sends under the bounds above; "Network error: {}" when no (whole) response arrives in time.
Result<platform::http::Response> merrow_exchange(platform::http::Request request);
// A keyed answer: 401 gives "unauthorized", another status outside 200 to 299 the HTTP error text,
// a successful body must be JSON ("Parse error: {}"); neither a failure text nor the answered value
// carries `key`.
Result<platform::json> merrow_keyed_answer(const platform::http::Response& response, std::string_view key);

// One unkeyed exchange: "Network error: {}" when no response arrives, the HTTP error text for a
// status outside 200 to 299 (401 included); the response otherwise.
Result<platform::http::Response> merrow_send(const platform::http::Request& request);

// "Network error: {what}".
std::string merrow_network_error(std::string_view what);
}  // namespace online
