/*
 * Answers requests for the application's pages from the embedded asset table.
 * register_asset_scheme stores the table and policy with the WebKit context, which then calls
 * serve for each request; serve checks the origin, resolves the path and hands the bytes to
 * respond. A request that does not resolve gets a plain 404.
 */
#include "platform/shell/scheme.hpp"

#include <libsoup/soup.h>

#include "platform/shell/navigation.hpp"

namespace platform::shell {
namespace {
constexpr const char* kScheme = "tavik";

struct SchemeData {
    std::span<const assets::Asset> table;
    std::string entry_policy;
};

// `bytes` must outlive the response, which also holds for the string literals that serve passes. A
// null `policy` leaves the header out.
void respond(WebKitURISchemeRequest* request, std::string_view bytes, const char* mime, int status,
             const char* policy) {
    // The table lives as long as the process, so the stream borrows the bytes without a copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    webkit_uri_scheme_response_set_content_type(response, mime);
    webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds its own references by now, so these two are given up.
    g_object_unref(response);
    g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* data = static_cast<const SchemeData*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The registration covers the scheme and not a host, so other hosts under it arrive here too
    // and are turned away.
    if (!is_own_page(uri ? uri : "")) {
        respond(request, "Not found", "text/plain", 404, nullptr);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    const assets::Asset* asset = assets::resolve_request(data->table, path ? path : "/");
    if (!asset) {
        respond(request, "Not found", "text/plain", 404, nullptr);
        return;
    }
    std::string mime(assets::mime_type_for(asset->path));
    // Goes by the resolved asset and not by the requested path, so every request that resolves to
    // the entry document carries the policy.
    const bool entry = asset->path == "/index.html";
    const bool with_policy = entry && !data->entry_policy.empty();
    respond(request, asset->bytes, mime.c_str(), 200, with_policy ? data->entry_policy.c_str() : nullptr);
}
}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::span<const assets::Asset> table, std::string entry_policy) {
    // Handed to the context, which calls the deleter when it drops the registration.
    auto* data = new SchemeData{table, std::move(entry_policy)};
    webkit_web_context_register_uri_scheme(context, kScheme, serve, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure so pages get secure-context features (clipboard, notifications); CORS-enabled so
    // module scripts loaded with crossorigin="anonymous" are allowed from it.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}
}  // namespace platform::shell
