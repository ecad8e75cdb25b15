#pragma once
// What a service answers, made fit for an error text: a credential it echoes back never reads in
// clear, however the answer writes it (as sent, with "/" written "\/", or in JSON escapes), and
// the text is cut to a length a person reads.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/text_cuts.hpp"

namespace platform {
// `text` with every occurrence of a non-empty `secret` replaced by "[redacted]".
std::string without_secret(std::string_view text, std::string_view secret);
// The same in every text of a JSON value, member names included; whether anything was replaced.
bool redact_json_strings(json& value, std::string_view secret);
// The answer as text (bytes that are not UTF-8 replaced), each non-blank secret replaced as sent
// and with its slashes escaped; an answer that is one JSON value and holds a secret once decoded
// is given as its decoded, redacted value.
std::string redacted_answer(std::string_view answer, std::initializer_list<std::string_view> secrets);
}  // namespace platform
