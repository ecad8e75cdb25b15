#pragma once
// The core's placeholder runner: a fixed two-step run over the request's audio list that creates
// its own transcript row and writes a two-word transcript. Real runs happen in the interface's
// recipe engine; this keeps the command and its reply shape working.
#include "core/args/records.hpp"
#include "platform/json.hpp"

namespace pipeline {
// `RecipeExecutionResult`. Fails only for a recipe id the catalogue does not hold ("Unknown
// recipe: {}"); a failing step comes back inside the result.
Result<platform::ordered_json> execute_recipe(const core::args::RecipeExecutionRequest& request);
}  // namespace pipeline
