/*
 * Checks the record tables directly, without the dispatcher: decode_record tests a JSON value
 * against a shape and gives a decoded record or an error text, and a table's from_json then builds
 * the struct from that record.
 */
#include <gtest/gtest.h>

#include "commands/record.hpp"
#include "pipeline/execute_recipe.hpp"
#include "pipeline/saved_recipes.hpp"

using namespace commands;
using namespace pipeline;
using platform::json;

namespace {
// The cases keep the address of what these functions return, so a shape has to outlive the call
// that hands it out.
const RecordShape& audio_location_shape() { return audio_location_table().shape(); }
const RecordShape& save_saved_recipe_input_shape() { return save_saved_recipe_input_table().shape(); }
const RecordShape& recipe_execution_request_shape() { return recipe_execution_request_table().shape(); }
// Success becomes "ok", so a value that is wrongly accepted shows up as a mismatch instead of
// reading an error that is not there.
std::string decode_error(const json& v, const RecordShape& shape) {
    auto r = decode_record(v, shape);
    return r ? "ok" : r.error();
}
json parse(const char* t) { return json::parse(t); }
}  // namespace

TEST(Records, FailureTexts) {
    struct Case { json value; const RecordShape* shape; const char* error; };
    // Keys match by exact case, so "FilePath" does not supply filePath. A whole number written as
    // 1024.0 is still refused for an integer field, and an array must hold one element for each
    // field, null ones included.
    const Case cases[] = {
        {parse(R"({"FilePath":"a","fileName":"a","fileSize":1,"format":"mp3","createdAt":"t"})"),
         &audio_location_shape(), "missing field `filePath`"},
        {parse(R"({"filePath":"a","fileName":"a","fileSize":1024.0,"format":"mp3","createdAt":"t"})"),
         &audio_location_shape(), "invalid type: floating point `1024.0`, expected i64"},
        {parse(R"({"filePath":"a","fileName":"a","fileSize":1,"format":"mp3"})"), &audio_location_shape(),
         "missing field `createdAt`"},
        {parse(R"([null,"n",null])"), &save_saved_recipe_input_shape(),
         "invalid length 3, expected struct SaveSavedRecipeInput with 4 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.value, *c.shape), c.error) << c.value.dump();
}

TEST(Records, AcceptedForms) {
    // In the array form the position decides the field: the null at 0 leaves id empty and "n" at 1
    // becomes the name.
    auto saved = save_saved_recipe_input_table().from_json(
        *decode_record(parse(R"([null,"n",null,"[]"])"), save_saved_recipe_input_shape()));
    EXPECT_FALSE(saved.id);
    EXPECT_EQ(saved.name, "n");

    // null is a JSON value, so an execution request may carry it as input
    auto exec = recipe_execution_request_table().from_json(
        *decode_record(parse(R"({"recipeId":"standard-transcription","input":null})"), recipe_execution_request_shape()));
    EXPECT_TRUE(exec.input.is_null());

    // The conversion goes one way: the integer 90 is accepted for the floating point duration,
    // while a floating point fileSize is refused.
    auto loc = audio_location_table().from_json(*decode_record(
        parse(R"({"filePath":"a","fileName":"a","fileSize":1,"format":"mp3","createdAt":"t","duration":90})"),
        audio_location_shape()));
    EXPECT_DOUBLE_EQ(*loc.duration, 90.0);
}
