#pragma once
// The core's placeholder runner: a fixed two-step run over the request's audio list that creates
// its own transcript row and writes a two-word transcript. Real runs happen in the interface's
// recipe engine; this keeps the command and its reply shape working.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/record.hpp"
#include "platform/json.hpp"

namespace pipeline {
struct RecipeExecutionRequest {
    std::string recipeId;
    commands::json input;
    std::optional<std::string> executionId;
    std::optional<commands::json> metadata;
};
const commands::RecordTable<RecipeExecutionRequest>& recipe_execution_request_table();

// One element of the runner's input list.
struct AudioLocation {
    std::string filePath, fileName;
    std::int64_t fileSize = 0;
    std::string format;
    std::optional<double> duration;
    std::optional<std::string> checksum;
    std::optional<commands::json> metadata;
    std::string createdAt;
};
const commands::RecordTable<AudioLocation>& audio_location_table();

// `RecipeExecutionResult`. Fails only for a recipe id the catalogue does not hold ("Unknown
// recipe: {}"); a failing step comes back inside the result.
Result<platform::ordered_json> execute_recipe(const RecipeExecutionRequest& request);
}  // namespace pipeline
