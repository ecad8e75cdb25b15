#pragma once
// What every exchange with the speech and language-model service shares: its address (a setting),
// the token header, the request id of a reply, the prediction record and the texts of failures.
#include <chrono>
#include <cstdint>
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

// The most an answer of the service may hold (a long hearing's words are a few megabytes), and
// how long one exchange may take from connecting to its last byte (an upload gets more time for
// its size, see upload_time_limit). Tests shorten the time.
inline constexpr std::uint64_t kMaxAnswerBytes = 64u << 20;
std::chrono::milliseconds request_time_limit();
void set_request_time_limit(std::chrono::milliseconds limit);
// The time an upload of `bytes` may take: the request's limit and a second for every 64 kB, so that
// a slow line takes its time and a server that trickles its answer still ends.
std::chrono::milliseconds upload_time_limit(std::uint64_t bytes);

// A request to `path` of the service carrying `Authorization: Token <token>`, bounded as above;
// fails when the address setting is not acceptable.
Result<platform::http::Request> request(std::string method, std::string_view path, const std::string& token);

// One exchange. A transport failure reads "HTTP error: …" (a form failure "Multipart error: …");
// one that ran out of time says the bound.
Result<platform::http::Response> exchange(const platform::http::Request& request);

// A prediction id as one path segment: percent-encoded, so that no id can reach another endpoint.
std::string prediction_path(std::string_view id);

// The reply's x-request-id, only when every byte is a tab or visible ASCII.
std::optional<std::string> request_id_of(const platform::http::Response& response);

// Reads a 2xx prediction reply as `ReplicatePrediction` (field order of the record, every key
// written). `header_request_id` fills `requestId` when the body carries none. The failure is the
// decoder's message, without prefix.
Result<platform::ordered_json> read_prediction(std::string_view body, std::optional<std::string> header_request_id);

// What the service said, for an error text: the reply body (or any text it sent) with every
// non-blank secret unreadable however it was written (platform::redacted_answer), cut to its first
// 300 characters.
std::string said(std::string_view answer, std::initializer_list<std::string_view> secrets);
}  // namespace pipeline::replicate
