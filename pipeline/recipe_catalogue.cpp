/*
 * Holds a fixed list of recipes, looks one up by id and turns it into JSON for the commands. The
 * list is built once and never changes, so pointers into it stay valid until static objects are
 * destroyed.
 */
#include "pipeline/recipe_catalogue.hpp"

#include <cmath>

namespace pipeline {
using platform::ordered_json;

const std::vector<Recipe>& recipe_catalogue() {
    static const std::vector<Recipe> recipes = {
        {"default-transcription", "Default Transcription Pipeline",
         "Convert audio files to MP3 and transcribe using WhisperX", "AudioLocationArray", "WordJsonArray", 0.01,
         300000},
        {"standard-transcription", "Standard Transcription Pipeline",
         "Full pipeline with 4-channel split, activity scanning, and multi-channel controls", "AudioLocationArray",
         "WordJsonArray", 0.015, 360000},
    };
    return recipes;
}

// The id has to match exactly, case included; null means no such recipe, so callers test before
// dereferencing.
const Recipe* find_recipe(std::string_view id) {
    for (const auto& r : recipe_catalogue())
        if (r.id == id) return &r;
    return nullptr;
}

ordered_json recipe_to_json(const Recipe& r) {
    ordered_json j;
    j["id"] = r.id;
    j["name"] = r.name;
    j["description"] = r.description ? ordered_json(*r.description) : ordered_json(nullptr);
    j["inputType"] = r.inputType;
    j["outputType"] = r.outputType;
    // JSON has no infinity or NaN, so such a cost is written as null, like an absent one.
    j["costEstimate"] =
        r.costEstimate && std::isfinite(*r.costEstimate) ? ordered_json(*r.costEstimate) : ordered_json(nullptr);
    j["executionTimeout"] = r.executionTimeout ? ordered_json(*r.executionTimeout) : ordered_json(nullptr);
    return j;
}
}  // namespace pipeline
