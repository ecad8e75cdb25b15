#pragma once
// Recipes the user built, kept as rows of the recipe builder in the table `saved_recipes`. Every
// operation opens its own connection and makes sure the table exists first.
#include <optional>
#include <string>
#include <vector>

#include "commands/record.hpp"
#include "platform/json.hpp"

namespace pipeline {
// The table statement, exactly as every operation runs it.
extern const char* const kSavedRecipesTableSql;

// A recipe as the builder sends it to be saved; no id creates a new one.
struct SaveSavedRecipeInput {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> description;
    std::string rowsJson;
};
const commands::RecordTable<SaveSavedRecipeInput>& save_saved_recipe_input_table();

struct SavedRecipe {
    std::string id, name;
    std::optional<std::string> description;
    std::string rowsJson, createdAt, updatedAt;
};

platform::ordered_json saved_recipe_to_json(const SavedRecipe& r);

Result<std::optional<SavedRecipe>> get_saved_recipe(const std::string& id);
// `SavedRecipeSummary` records, the most recently saved first.
Result<platform::ordered_json> list_saved_recipes();
// Creates the recipe, or replaces name, description and rows of the one with that id (its
// `createdAt` stays); answers the row as stored.
Result<SavedRecipe> save_saved_recipe(const SaveSavedRecipeInput& input);
Status delete_saved_recipe(const std::string& id);
}  // namespace pipeline
