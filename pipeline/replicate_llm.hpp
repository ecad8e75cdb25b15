#pragma once
// A language-model run to completion: create a prediction on a named model, poll it until it ends
// or the deadline passes, and answer the joined output with the prediction's facts.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace pipeline {
inline constexpr const char* kDefaultLlmModel = "meta/meta-llama-3-70b-instruct";

// The clock and the pause between polls; tests replace both to run the loop without waiting.
struct LlmPacing {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
    std::chrono::milliseconds poll_interval{1000};
    std::chrono::milliseconds deadline{300000};
};

// The model text goes into the URL path: only owner/name of letters, digits, '.', '_' and '-'.
Status check_model_name(const std::string& model);

// Answers `RunReplicateLlmResult`.
Result<platform::ordered_json> run_replicate_llm(const std::string& system_prompt, const std::string& user_text,
                                                 const std::optional<std::string>& model_version,
                                                 const LlmPacing& pacing = {});
}  // namespace pipeline
