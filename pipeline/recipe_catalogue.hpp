#pragma once
// The core's own catalogue of recipes. Real runs happen in the interface's recipe engine; these
// records only name the recipes the placeholder runner knows.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace pipeline {
struct Recipe {
    std::string id, name;
    std::optional<std::string> description;
    std::string inputType, outputType;
    std::optional<double> costEstimate;
    std::optional<std::int64_t> executionTimeout;
};

const std::vector<Recipe>& recipe_catalogue();
const Recipe* find_recipe(std::string_view id);
platform::ordered_json recipe_to_json(const Recipe& r);
}  // namespace pipeline
