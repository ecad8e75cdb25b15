/*
 * Builds authorised requests to the Replicate service, sends them, and turns prediction answers
 * and failures into the program's own records and texts. A caller gets a Request from request(),
 * passes it to exchange() and reads the body with read_prediction(). The time limit is shared by
 * the whole process and is copied into a request when that is built, so a later change leaves it
 * alone.
 */
#include "pipeline/replicate_api.hpp"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>

#include "commands/decode.hpp"
#include "platform/env.hpp"
#include "platform/redaction.hpp"
#include "platform/text.hpp"
#include "platform/url.hpp"

namespace pipeline::replicate {
using platform::json;
using platform::ordered_json;

namespace {
// Starts at 600000 ms, ten minutes; atomic because it may be set while another thread builds a
// request.
std::atomic<std::chrono::milliseconds::rep> g_time_limit_ms{10 * 60 * 1000};

Result<std::string> base_url() {
    std::string url = platform::env_var(kBaseUrlSetting).value_or(kDefaultBaseUrl);
    TRY_STATUS(platform::http::check_service_url(url, kBaseUrlSetting));
    while (url.ends_with('/')) url.pop_back();
    // Trailing slashes are gone by now, so a path has to bring its own leading one, as
    // "/v1/predictions/" does.
    return url;
}


// A text-or-null field: absent and null read as null; any other type refuses the whole record.
Result<json> optional_text(const json& body, std::initializer_list<const char*> keys) {
    // The first key present decides, even with null: a null created_at hides a filled createdAt.
    for (const char* key : keys) {
        auto it = body.find(key);
        if (it == body.end()) continue;
        if (it->is_null() || it->is_string()) return *it;
        return fail(commands::invalid_type(*it, "a string"));
    }
    return json(nullptr);
}

Result<std::string> required_text(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return fail(commands::missing_field(key));
    return commands::read_string(*it);
}

// Accepts any JSON type; an absent key and an explicit null look the same afterwards.
json any_value(const json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() ? json(nullptr) : *it;
}
}  // namespace

Result<platform::http::Request> request(std::string method, std::string_view path, const std::string& token) {
    platform::http::Request r;
    r.method = std::move(method);
    r.url = TRY(base_url()) + std::string(path);
    r.headers.push_back({"Authorization", "Token " + token});
    r.max_body_bytes = kMaxAnswerBytes;
    r.total_limit = request_time_limit();
    return r;
}

std::string prediction_path(std::string_view id) { return "/v1/predictions/" + platform::percent_encode(id); }

std::optional<std::string> request_id_of(const platform::http::Response& response) {
    auto value = response.header("x-request-id");
    if (!value) return std::nullopt;
    // One byte outside tab and 32 to 126 discards the whole value; an empty value passes.
    bool visible = std::ranges::all_of(*value, [](unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); });
    return visible ? value : std::nullopt;
}

Result<ordered_json> read_prediction(std::string_view text, std::optional<std::string> header_request_id) {
    json body = TRY(platform::parse_json(text));
    if (!body.is_object()) return fail(commands::invalid_type(body, "struct ReplicatePrediction"));
    ordered_json p;
    p["id"] = TRY(required_text(body, "id"));
    p["status"] = TRY(required_text(body, "status"));
    p["output"] = any_value(body, "output");
    p["error"] = TRY(optional_text(body, {"error"}));
    p["metrics"] = any_value(body, "metrics");
    p["usage"] = any_value(body, "usage");
    // The service's spelling is tried first, then the one used in this record, so a record already
    // in this shape can be read too.
    p["createdAt"] = TRY(optional_text(body, {"created_at", "createdAt"}));
    p["startedAt"] = TRY(optional_text(body, {"started_at", "startedAt"}));
    p["completedAt"] = TRY(optional_text(body, {"completed_at", "completedAt"}));
    json request_id = TRY(optional_text(body, {"requestId"}));
    // The id in the body wins; the header's only fills a gap.
    if (request_id.is_null() && header_request_id) request_id = *header_request_id;
    p["requestId"] = request_id;
    return p;
}

std::string said(std::string_view answer, std::initializer_list<std::string_view> secrets) {
    // Only the start is shown: the rest is neither redacted nor decoded.
    constexpr std::size_t kLookedAt = 64 * 1024, kShown = 300;
    // Redaction comes before the cut to 300, since a secret cut in two there would no longer
    // match.
    return platform::first_scalars(platform::redacted_answer(answer.substr(0, kLookedAt), secrets), kShown);
}

std::chrono::milliseconds request_time_limit() { return std::chrono::milliseconds(g_time_limit_ms.load()); }
void set_request_time_limit(std::chrono::milliseconds limit) { g_time_limit_ms = limit.count(); }

// Adds one second per full 64 KiB: 10 MiB adds 160 s, 760 s in all with the starting limit, and
// less than 64 KiB adds nothing.
std::chrono::milliseconds upload_time_limit(std::uint64_t bytes) {
    return request_time_limit() + std::chrono::seconds(bytes / (64 * 1024));
}

// Only a failed exchange is an error here; a response is passed on without a look at its status,
// which is left to the caller.
Result<platform::http::Response> exchange(const platform::http::Request& request) {
    auto response = platform::http::send(request);
    if (response) return std::move(*response);
    const auto& e = response.error();
    std::string text = (e.kind == platform::http::Error::Kind::Form ? "Multipart error: " : "HTTP error: ") + e.text;
    // Timeouts are recognised by the start of the error text, so that wording and this test have
    // to change together. The limit is shown in whole seconds: 1500 ms reads as 1 s.
    if (e.text.starts_with("request timed out") && request.total_limit)
        text += fmt::format(" (an exchange with the service may take at most {} s)",
                            std::chrono::duration_cast<std::chrono::seconds>(*request.total_limit).count());
    return fail(text);
}
}  // namespace pipeline::replicate
