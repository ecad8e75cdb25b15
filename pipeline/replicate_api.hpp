#pragma once
// What every exchange with the speech and language-model service shares: its address (a setting),
// the token header, the request id of a reply, the prediction record and the texts of failures.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"
#include "platform/json.hpp"

namespace pipeline::replicate {
// The service's address; plain http:// is accepted only for a loopback host so that a token
// never travels in clear text.
inline constexpr const char* kBaseUrlSetting = "REPLICATE_API_BASE_URL";
inline constexpr const char* kDefaultBaseUrl = "https://api.replicate.com";

// A request to `path` of the service carrying `Authorization: Token <token>`; fails when the
// address setting is not acceptable.
Result<platform::http::Request> request(std::string method, std::string_view path, const std::string& token);

// A prediction id as one path segment: percent-encoded, so that no id can reach another endpoint.
std::string prediction_path(std::string_view id);

// The reply's x-request-id, only when every byte is a tab or visible ASCII.
std::optional<std::string> request_id_of(const platform::http::Response& response);

// Reads a 2xx prediction reply as `ReplicatePrediction` (field order of the record, every key
// written). `header_request_id` fills `requestId` when the body carries none. The failure is the
// decoder's message, without prefix.
Result<platform::ordered_json> read_prediction(std::string_view body, std::optional<std::string> header_request_id);

// The reply body as text for an error message.
std::string body_text(const platform::http::Response& response);

// `text` with every occurrence of a non-blank secret replaced, for texts that carry what the
// service sent back.
std::string redact(std::string text, std::initializer_list<std::string_view> secrets);
}  // namespace pipeline::replicate
