/*
 * Collects the shapes of records that the store and the pipeline define. It passes on their
 * addresses, so the tables must outlive the result.
 */
#include "core/record_shapes.hpp"

#include "pipeline/execute_recipe.hpp"
#include "pipeline/saved_recipes.hpp"
#include "store/audio_chunks.hpp"
#include "store/audio_intake.hpp"
#include "store/user_settings.hpp"

namespace core {
commands::RecordShapes record_shapes() {
    return {&store::user_settings_table().shape(), &store::audio_chunk_insert_table().shape(),
            &store::audio_processing_request_table().shape(), &pipeline::recipe_execution_request_table().shape(),
            &pipeline::save_saved_recipe_input_table().shape()};
}
}  // namespace core
