#include "pipeline/replicate_api.hpp"

#include <algorithm>

#include "commands/decode.hpp"
#include "platform/env.hpp"
#include "platform/text.hpp"
#include "platform/url.hpp"

namespace pipeline::replicate {
using platform::json;
using platform::ordered_json;

namespace {
Result<std::string> base_url() {
    std::string url = platform::env_var(kBaseUrlSetting).value_or(kDefaultBaseUrl);
    TRY_STATUS(platform::http::check_service_url(url, kBaseUrlSetting));
    while (url.ends_with('/')) url.pop_back();
    return url;
}


// A text-or-null field: absent and null read as null; any other type refuses the whole record.
Result<json> optional_text(const json& body, std::initializer_list<const char*> keys) {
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
    return r;
}

std::string prediction_path(std::string_view id) { return "/v1/predictions/" + platform::percent_encode(id); }

std::optional<std::string> request_id_of(const platform::http::Response& response) {
    auto value = response.header("x-request-id");
    if (!value) return std::nullopt;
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
    p["createdAt"] = TRY(optional_text(body, {"created_at", "createdAt"}));
    p["startedAt"] = TRY(optional_text(body, {"started_at", "startedAt"}));
    p["completedAt"] = TRY(optional_text(body, {"completed_at", "completedAt"}));
    json request_id = TRY(optional_text(body, {"requestId"}));
    if (request_id.is_null() && header_request_id) request_id = *header_request_id;
    p["requestId"] = request_id;
    return p;
}

std::string body_text(const platform::http::Response& response) { return platform::lossy_utf8(response.body); }

std::string redact(std::string text, std::initializer_list<std::string_view> secrets) {
    for (std::string_view secret : secrets) {
        if (platform::trim_white_space(secret).empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10))
            text.replace(at, secret.size(), "[redacted]");
    }
    return text;
}
}  // namespace pipeline::replicate
