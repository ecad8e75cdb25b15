#include "pipeline/replicate_credentials.hpp"

#include "platform/env.hpp"

namespace pipeline {
namespace {
std::optional<std::string> trimmed_env(const char* name) {
    auto v = platform::env_var(name);
    if (!v) return std::nullopt;
    auto first = v->find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return std::nullopt;
    auto last = v->find_last_not_of(" \t\r\n\f\v");
    return v->substr(first, last - first + 1);
}
}  // namespace

Result<ReplicateCredentials> read_replicate_credentials() {
    return ReplicateCredentials{trimmed_env("REPLICATE_API_TOKEN"), trimmed_env("HF_TOKEN"), false};
}
}  // namespace pipeline
