#include "platform/redaction.hpp"

#include "platform/text.hpp"

namespace platform {
namespace {
std::string slashes_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

std::string without_secret(std::string_view text, std::string_view secret) {
    std::string out(text);
    if (secret.empty()) return out;
    constexpr std::string_view kMark = "[redacted]";
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kMark.size()))
        out.replace(at, secret.size(), kMark);
    return out;
}

bool redact_json_strings(json& value, std::string_view secret) {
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
        json redacted = json::object();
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

std::string redacted_answer(std::string_view answer, std::initializer_list<std::string_view> secrets) {
    std::string text = lossy_utf8(answer);
    for (std::string_view secret : secrets) {
        if (trim_white_space(secret).empty()) continue;
        text = without_secret(text, secret);
        // Servers that write "/" as "\/" do so in text bodies that are not JSON values as well.
        if (std::string escaped = slashes_escaped(secret); escaped != secret) text = without_secret(text, escaped);
    }
    // An echo written with JSON escapes ("\/" for "/", "\u0041" for "A") reads as the secret only
    // once decoded: such a body is shown as its decoded, redacted value.
    if (auto decoded = parse_json(trim_white_space(text))) {
        bool changed = false;
        for (std::string_view secret : secrets)
            if (!trim_white_space(secret).empty()) changed |= redact_json_strings(*decoded, secret);
        if (changed) text = dump_json(*decoded);
    }
    return text;
}

}  // namespace platform
