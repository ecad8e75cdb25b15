#include "online/merrow_http_error.hpp"

#include <fmt/format.h>

#include "platform/json.hpp"
#include "platform/text.hpp"

namespace online {
namespace {
constexpr size_t kSnippetScalars = 220;

std::string string_member(const platform::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's own words, when the body is a JSON object naming them.
std::string json_detail(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '{') return {};
    auto parsed = platform::parse_json(trimmed);
    if (!parsed || !parsed->is_object()) return {};
    const std::string error = string_member(*parsed, "error");
    const std::string message = string_member(*parsed, "message");
    if (!error.empty() && !message.empty()) return error + " \u2014 " + message;
    return error.empty() ? message : error;
}

std::string slashes_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

// The first scalars of a well-formed UTF-8 text, line feeds read as spaces when asked.
std::string first_scalars(std::string_view text, bool line_feeds_as_spaces) {
    std::string out;
    size_t scalars = 0;
    for (unsigned char c : text) {
        const bool starts_scalar = (c & 0xC0) != 0x80;
        if (starts_scalar && scalars++ == kSnippetScalars) break;
        out += c == '\n' && line_feeds_as_spaces ? ' ' : static_cast<char>(c);
    }
    return out;
}
}  // namespace

bool redact_json_strings(platform::json& value, std::string_view secret) {
    if (secret.empty()) return false;
    bool changed = false;
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (text.find(secret) != std::string::npos) {
            text = without_secret(text, secret);
            changed = true;
        }
    } else if (value.is_array()) {
        for (auto& item : value) changed |= redact_json_strings(item, secret);
    } else if (value.is_object()) {
        platform::json redacted = platform::json::object();
        for (auto& [name, item] : value.items()) {
            changed |= redact_json_strings(item, secret);
            const std::string kept = without_secret(name, secret);
            changed |= kept != name;
            redacted[kept] = std::move(item);
        }
        value = std::move(redacted);
    }
    return changed;
}

std::string without_secret(std::string_view text, std::string_view secret) {
    std::string out(text);
    if (secret.empty()) return out;
    constexpr std::string_view kMark = "[redacted]";
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kMark.size()))
        out.replace(at, secret.size(), kMark);
    return out;
}

std::string merrow_format_http_error_status_body(std::uint16_t status, std::string_view body, std::string_view secret) {
    std::string text = without_secret(platform::lossy_utf8(body), secret);
    // Servers that write "/" as "\/" do so in text bodies that are not JSON values as well.
    if (std::string escaped = slashes_escaped(secret); escaped != secret) text = without_secret(text, escaped);
    // An echo written with JSON escapes ("\/" for "/", "\u0041" for "A") reads as the secret only
    // once decoded: such a body is shown as its decoded, redacted value.
    if (auto decoded = platform::parse_json(platform::trim_white_space(text));
        decoded && redact_json_strings(*decoded, secret))
        text = platform::dump_json(*decoded);
    const std::string_view trimmed = platform::trim_white_space(text);
    std::string detail = first_scalars(json_detail(trimmed), false);
    if (detail.empty()) detail = first_scalars(trimmed, true);
    if (detail.empty())
        return fmt::format(
            "Server error {}: (empty response body \u2014 deploy latest apps/online or inspect server/proxy logs)",
            status);
    return fmt::format("Server error {}: {}", status, detail);
}
}  // namespace online
