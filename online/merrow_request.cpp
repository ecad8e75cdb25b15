#include "online/merrow_request.hpp"

#include <atomic>

#include "online/merrow_base.hpp"
#include "online/merrow_http_error.hpp"
#include "platform/redaction.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"

namespace online {
namespace {
namespace http = platform::http;

std::atomic<std::chrono::milliseconds::rep> g_time_limit_ms{60000};

// The client's description of why no response came, without its own "network error: " lead-in,
// which the text around it already says.
std::string transport_detail(const http::Error& error) {
    constexpr std::string_view lead = "network error: ";
    std::string_view text = error.text;
    if (text.starts_with(lead)) text.remove_prefix(lead.size());
    return std::string(text);
}

std::string error_text(const http::Response& response, std::string_view key = {}) {
    return merrow_format_http_error_status_body(static_cast<std::uint16_t>(response.status), response.body, key);
}
}  // namespace

std::chrono::milliseconds merrow_request_time_limit() { return std::chrono::milliseconds(g_time_limit_ms.load()); }
void set_merrow_request_time_limit(std::chrono::milliseconds limit) { g_time_limit_ms = limit.count(); }

std::string merrow_network_error(std::string_view what) { return "Network error: " + std::string(what); }

Result<http::Response> merrow_exchange(http::Request request) {
    // The service's answers are small JSON records: a larger or slower one is a failure, not a
    // reason to fill the memory or to wait forever.
    if (!request.max_body_bytes) request.max_body_bytes = kMerrowAnswerLimitBytes;
    if (!request.total_limit) request.total_limit = merrow_request_time_limit();
    auto response = http::send(request);
    if (!response) return fail(merrow_network_error(transport_detail(response.error())));
    return std::move(*response);
}

Result<http::Response> merrow_send(const http::Request& request) {
    http::Response response = TRY(merrow_exchange(request));
    if (!response.ok()) return fail(error_text(response));
    return response;
}

Result<std::string> read_merrow_key(store::Db& db) {
    auto key = TRY(store::read_merrow_api_key(db));
    if (!key) return fail("not_connected");
    return std::move(*key);
}

Result<std::string> merrow_service_base() {
    std::string base = merrow_base();
    if (auto safe = http::check_service_url(base, "The cloud service address"); !safe)
        return fail(merrow_network_error(safe.error()));
    return base;
}

http::Request merrow_keyed(std::string method, std::string url, const std::string& key,
                           const std::optional<std::string>& json_body) {
    http::Request request = json_body ? http::json_request(method, url, *json_body) : http::Request{};
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.push_back({"Authorization", "Bearer " + key});
    return request;
}

Result<platform::json> merrow_keyed_answer(const http::Response& response, std::string_view key) {
    if (response.status == 401) return fail("unauthorized");
    if (!response.ok()) return fail(error_text(response, key));
    auto value = platform::parse_json(response.body);
    // The parser quotes what it read last, which may be an echo of the key.
    if (!value) return fail(platform::without_secret("Parse error: " + value.error(), key));
    // What the page shows of an answer never carries the key back, however the service wrote it.
    platform::redact_json_strings(*value, key);
    return std::move(*value);
}

Result<platform::json> merrow_keyed_request(std::string_view method, std::string_view path,
                                            const std::optional<std::string>& json_body,
                                            const MerrowAnswerBounds& bounds) {
    std::string key;
    {
        store::Db db = TRY(store::open_db());
        TRY_STATUS(store::ensure_user_settings_table(db));
        key = TRY(read_merrow_key(db));
    }
    const std::string base = TRY(merrow_service_base());
    http::Request request = merrow_keyed(std::string(method), base + std::string(path), key, json_body);
    request.max_body_bytes = bounds.max_body_bytes;
    request.total_limit = bounds.total_limit;
    http::Response response = TRY(merrow_exchange(std::move(request)));
    return merrow_keyed_answer(response, key);
}
}  // namespace online
