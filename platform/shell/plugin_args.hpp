#pragma once
// Arguments of the shell's plug-in functions: a JSON object from the page.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace platform::shell {
inline std::optional<std::string> text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

inline Result<std::string> required_text_arg(const nlohmann::json& args, const char* key) {
    if (auto v = text_arg(args, key)) return *v;
    return fail(std::string("missing required key ") + key);
}
}  // namespace platform::shell
