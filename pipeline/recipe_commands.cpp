/*
 * Connects command names to the recipe catalogue, the placeholder runner and the saved recipes.
 * Each handler takes what it needs from the call's arguments, passes it on and turns the outcome
 * into a JSON reply; errors from below go back to the caller unchanged.
 */
#include "pipeline/commands.hpp"
#include "pipeline/execute_recipe.hpp"
#include "pipeline/recipe_catalogue.hpp"
#include "pipeline/saved_recipes.hpp"
#include "platform/log.hpp"

namespace pipeline {
using commands::Reply;

namespace {
Result<Reply> list_recipes(const commands::Call&) {
    platform::log::info("Listing available recipes");
    Reply list = Reply::array();
    for (const auto& r : recipe_catalogue()) list.push_back(recipe_to_json(r));
    return list;
}

// An unknown id is answered with null, not with an error, unlike in execute_recipe.
Result<Reply> get_recipe(const commands::Call& call) {
    std::string id = call.args.str("recipeId");
    platform::log::info("Getting recipe: " + id);
    const Recipe* r = find_recipe(id);
    return r ? recipe_to_json(*r) : Reply(nullptr);
}

Result<Reply> execute(const commands::Call& call) {
    return execute_recipe(recipe_execution_request_table().from_json(call.args.value("request")));
}

// A failed lookup is an error, while a lookup that finds no recipe replies null.
Result<Reply> get_saved(const commands::Call& call) {
    auto r = TRY(get_saved_recipe(call.args.str("id")));
    return r ? saved_recipe_to_json(*r) : Reply(nullptr);
}

Result<Reply> list_saved(const commands::Call&) { return list_saved_recipes(); }

// Replies with the record that save_saved_recipe returns, not with the caller's input.
Result<Reply> save_saved(const commands::Call& call) {
    auto input = save_saved_recipe_input_table().from_json(call.args.value("input"));
    return saved_recipe_to_json(TRY(save_saved_recipe(input)));
}

Result<Reply> delete_saved(const commands::Call& call) {
    TRY_STATUS(delete_saved_recipe(call.args.str("id")));
    return commands::ok_null();
}
}  // namespace

void register_recipe_commands(commands::HandlerTable& table) {
    table.add("list_recipes", list_recipes);
    table.add("get_recipe", get_recipe);
    table.add("execute_recipe", execute);
    table.add("get_saved_recipe", get_saved);
    table.add("list_saved_recipes", list_saved);
    table.add("save_saved_recipe", save_saved);
    table.add("delete_saved_recipe", delete_saved);
}
}  // namespace pipeline
