/*
 * Builds the failure text for an unsuccessful answer. The secret is redacted and the blanks
 * trimmed first; then the JSON body's own words are preferred to the raw text, and the raw text to
 * the fixed hint.
 */
#include "online/merrow_http_error.hpp"

#include <fmt/format.h>

#include "platform/json.hpp"
#include "platform/redaction.hpp"
#include "platform/text.hpp"

namespace online {
namespace {
constexpr size_t kSnippetScalars = 220;

// An absent member and one that is not a string both read as empty, so json_detail treats them
// alike.
std::string string_member(const platform::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's own words, when the body is a JSON object naming them.
std::string json_detail(std::string_view trimmed) {
    // A body starting with anything but "{", such as an HTML page, is not parsed and is shown as
    // raw text.
    if (trimmed.empty() || trimmed.front() != '{') return {};
    auto parsed = platform::parse_json(trimmed);
    if (!parsed || !parsed->is_object()) return {};
    const std::string error = string_member(*parsed, "error");
    const std::string message = string_member(*parsed, "message");
    if (!error.empty() && !message.empty()) return error + " \u2014 " + message;
    return error.empty() ? message : error;
}
}  // namespace

std::string merrow_format_http_error_status_body(std::uint16_t status, std::string_view body, std::string_view secret) {
    const std::string text = platform::redacted_answer(body, {secret});
    const std::string_view trimmed = platform::trim_white_space(text);
    // The limit counts the detail alone, not the "Server error" lead-in.
    std::string detail = platform::first_scalars(json_detail(trimmed), kSnippetScalars);
    if (detail.empty()) detail = platform::first_scalars(trimmed, kSnippetScalars, true);
    if (detail.empty())
        return fmt::format(
            "Server error {}: (empty response body \u2014 deploy latest apps/online or inspect server/proxy logs)",
            status);
    return fmt::format("Server error {}: {}", status, detail);
}
}  // namespace online
