#pragma once
// The outgoing HTTP client (libcurl, the system's certificate store). One call is one exchange on a
// fresh connection: nothing is pooled or retried, and redirects are not followed unless a request
// asks for them, so a request and its credentials go to exactly the address given.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::http {
struct Header {
    std::string name;
    std::string value;
};

// One file part of a multipart/form-data body.
struct FilePart {
    std::string field;         // form field name
    std::string file_name;     // the part's filename
    std::string content_type;  // e.g. "application/octet-stream"
    std::string bytes;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;     // raw body, sent as given (set Content-Type in headers)
    std::optional<FilePart> file_part;   // a multipart body with this one part (body then unused)

    // A dead peer must not hang a caller forever, yet a long upload or a slow model may take as
    // long as it needs: only connecting is bounded, and a transfer is dropped when it moves fewer
    // than `low_speed_bytes` per second for `low_speed_window`.
    std::chrono::seconds connect_timeout{30};
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_window{120};
    // A bound on the whole exchange, from connecting to the last body byte; a request it ends
    // gets no response ("request timed out: …").
    std::optional<std::chrono::milliseconds> total_limit;
    // The most body bytes the caller takes; a longer body (announced or received) ends the
    // transfer (too_large_text), so a server cannot fill the memory.
    std::optional<std::uint64_t> max_body_bytes;
    // The User-Agent header, when set.
    std::optional<std::string> user_agent;
    // Follows up to 10 redirects, each only to an https:// address; the request itself must then
    // be https:// too. For public downloads only: no credential may ride on such a request.
    bool follow_https_redirects = false;
};

struct Response {
    int status = 0;
    std::vector<Header> headers;  // of the final response, in arrival order
    std::string body;

    // The first header of that name (case-insensitive), as received.
    std::optional<std::string> header(std::string_view name) const;
    bool ok() const { return status >= 200 && status <= 299; }
};

// Why no response arrived. `Transport` texts begin "network error: " for failures to resolve,
// connect, send or receive, and "request timed out: " for timeouts, so callers that retry can
// recognise them; `Form` is a multipart body that could not be built.
struct Error {
    enum class Kind { Transport, Form } kind;
    std::string text;
};

// The final response's status and headers, known before any of its body.
struct ResponseHead {
    int status = 0;
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;  // as announced; none when the response gives none

    std::optional<std::string> header(std::string_view name) const;
    bool ok() const { return status >= 200 && status <= 299; }
};

// Where a streamed body goes. `on_head` runs once, before the first chunk (also for an empty
// body); `on_chunk` once per chunk in arrival order. A failure of either ends the transfer.
struct BodySink {
    std::function<Status(const ResponseHead&)> on_head;
    std::function<Status(std::string_view chunk)> on_chunk;
};

// Why a streamed exchange ended early: no response came (`text` as for `Error`), receiving the
// body failed after the head (`text` as for `Error`, "request timed out: …" for the time limit),
// or a sink callback failed (`text` is its own error, unchanged).
struct StreamFailure {
    enum class Stage { NoResponse, Body, Sink } stage;
    std::string text;
};

// In a build with test hooks, TAVIK_TEST_CA_FILE names the certificate authorities to trust instead
// of the system's, so tests can serve https on loopback; other builds ignore it (test_hooks.hpp).
std::expected<Response, Error> send(const Request& request);
// The same exchange with the body handed to `sink` as it arrives, never held whole.
std::expected<void, StreamFailure> stream(const Request& request, const BodySink& sink);

// The request with a JSON text body and the header Content-Type "application/json".
Request json_request(std::string method, std::string url, std::string json_text);

// Why a body past a request's max_body_bytes was dropped: "response body larger than N bytes".
std::string too_large_text(std::uint64_t max_body_bytes);

// The standard reason phrase of a status code ("Service Unavailable"); empty when unknown.
std::string_view reason_phrase(int status);
// "503 Service Unavailable"; the bare code when the phrase is unknown.
std::string status_text(int status);

// A service address a credential may be sent to: https:// anywhere, plain http:// only to a
// loopback host (127.0.0.0/8, ::1, localhost). The error names the setting.
Status check_service_url(std::string_view url, std::string_view setting_name);
}  // namespace platform::http
