/*
 * Adds the Replicate and the recipe command handlers to one table.
 */
#include "pipeline/commands.hpp"

namespace pipeline {
void register_commands(commands::HandlerTable& table) {
    register_replicate_commands(table);
    register_recipe_commands(table);
}
}  // namespace pipeline
