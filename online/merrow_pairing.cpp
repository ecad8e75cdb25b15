/*
 * Runs the two exchanges of device pairing and reads their answers. merrow_link_device checks the
 * keyring, asks for a code, rewrites the poll address against the base it used and opens the
 * device page; merrow_poll_link then makes one request per call, so repeating it is up to the
 * caller. Both answers go through RecordReader, and a body that does not fit becomes a "Parse
 * error" text.
 */
#include "online/merrow_pairing.hpp"

#include <fmt/format.h>

#include "online/merrow_base.hpp"
#include "online/merrow_request.hpp"
#include "online/record_reader.hpp"
#include "online/web_page.hpp"
#include "store/credentials.hpp"
#include "store/db.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "platform/url.hpp"

namespace online {
namespace {
namespace http = platform::http;

bool is_loopback_host(std::string host) {
    host = platform::ascii_lower(host);
    return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0" || host == "[::1]";
}

// The answer's body as a record; a failure names what did not fit.
template <class Reader>
auto parse_answer(const http::Response& response, Reader read) -> decltype(read(std::string_view())) {
    auto record = read(response.body);
    if (!record) return fail("Parse error: " + record.error());
    return record;
}
}  // namespace

Result<MerrowLinkResponse> read_link_response(std::string_view text) {
    auto record = TRY(RecordReader::parse(text, "MerrowLinkResponse"));
    MerrowLinkResponse link;
    link.code = TRY(record.text("code"));
    link.pollUrl = TRY(record.text("pollUrl"));
    link.expiresAt = TRY(record.text("expiresAt"));
    return link;
}

// A missing or null `apiKey` is no error: the status can then be read without a key.
Result<MerrowPollResponse> read_poll_response(std::string_view text) {
    auto record = TRY(RecordReader::parse(text, "MerrowPollResponse"));
    MerrowPollResponse poll;
    poll.status = TRY(record.text("status"));
    poll.apiKey = TRY(record.optional_text("apiKey"));
    return poll;
}

platform::ordered_json to_json(const MerrowLinkResponse& link) {
    return {{"code", link.code}, {"pollUrl", link.pollUrl}, {"expiresAt", link.expiresAt}};
}

platform::ordered_json to_json(const MerrowPollResponse& poll) {
    return {{"status", poll.status}, {"apiKey", platform::or_null(poll.apiKey)}};
}

std::string normalize_merrow_poll_url(std::string_view base_text, std::string_view poll_text, std::string_view code) {
    // Built from the texts as given, so it is available even when the base itself cannot be
    // parsed.
    const std::string fallback = fmt::format("{}/api/auth/desktop/poll?code={}", base_text, code);
    auto base = platform::parse_web_url(base_text);
    if (!base) return fallback;
    auto poll = platform::parse_web_url(poll_text);
    if (!poll) {
        // A path on the service itself ("/api/…"), or "//host/…" taking only the base's scheme.
        if (poll_text.empty() || poll_text.front() != '/') return fallback;
        // Resolving against the base returns at once, so a "//host/…" address keeps its own host
        // and skips the loopback rewriting below.
        auto resolved = platform::parse_web_url(poll_text, &*base);
        return resolved ? resolved->href() : fallback;
    }
    if (!is_loopback_host(poll->host.value_or(""))) return poll->href();

    // Only scheme, host and port are replaced; path and query stay as the service sent them. A
    // poll address on http, localhost, port 3000 with an https base that names no port gets https,
    // the base's host and port 443.
    poll->set_protocol(base->scheme);
    if (!base->host || base->host->empty()) return fallback;
    poll->set_hostname(*base->host);
    // The port is always overwritten, falling back to the scheme's default, since the loopback
    // address's own port would otherwise survive on the base's host.
    auto port = base->port ? base->port : platform::default_port(base->scheme);
    poll->set_port(port ? std::to_string(*port) : "");
    return poll->href();
}

Result<MerrowLinkResponse> merrow_link_device(const std::optional<std::string>& device_name) {
    // The approval's key can only be kept in the keyring: without one, the user would approve for
    // nothing, so nothing is asked for.
    if (auto keyring = store::check_credential_store(); !keyring) {
        const auto& why = keyring.error();
        return fail("Pairing needs the desktop's keyring (secret service) to keep this device's key, and " +
                    (why.kind == platform::secrets::Error::Kind::Unreachable ? "it cannot be reached: " + why.text
                                                                             : why.text));
    }
    // Without a device name the body is still an object, "{}", not null.
    platform::ordered_json body = platform::ordered_json::object();
    if (device_name) body["deviceName"] = *device_name;
    // Resolved once and reused for the request, the poll address and the device page: merrow_base
    // looks it up anew on each call, so a setting changed in between could otherwise split the
    // pairing across two services.
    const std::string base = TRY(merrow_service_base());
    auto response = TRY(merrow_send(http::json_request("POST", base + "/api/auth/desktop/link", platform::dump_json(body))));
    MerrowLinkResponse link = TRY(parse_answer(response, read_link_response));
    link.pollUrl = normalize_merrow_poll_url(base, link.pollUrl, link.code);

    const std::string device_page = base + "/settings/devices?code=" + link.code;
    // A browser that does not open is only logged, because the code is already issued and the
    // caller still needs the link to go on polling.
    if (auto opened = open_web_page(device_page); !opened)
        platform::log::warn(platform::log::tags::kMerrow, fmt::format("Could not open system browser: {}. User will need to visit {} manually.",
                                        opened.error(), device_page));
    return link;
}

Result<MerrowPollResponse> merrow_poll_link(const std::string& poll_url) {
    // The address comes from the caller, not from the link kept here, so it is checked anew on
    // each poll.
    auto parsed = platform::parse_web_url(poll_url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
        return fail(merrow_network_error("the poll address is not an absolute http or https address: " + poll_url));
    // Its answer carries the device's key.
    if (auto safe = http::check_service_url(poll_url, "The poll address"); !safe)
        return fail(merrow_network_error(safe.error()));
    http::Request request;
    request.url = poll_url;
    auto response = TRY(merrow_send(request));
    return parse_answer(response, read_poll_response);
}
}  // namespace online
