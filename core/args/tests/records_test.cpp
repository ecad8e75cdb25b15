/*
 * Checks what decode_record, decode_record_list and the scalar readers accept, and the exact texts
 * they fail with. JSON, mostly parsed from literals, is decoded against a shape, and the test
 * compares the normalised object, the typed struct built from it, or the error string. Error texts
 * are matched in full, so rewording one in the decoder means changing it here too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/args/records.hpp"

using namespace core::args;
using platform::json;

namespace {
// Folds success into the text "ok", so a value that decodes when it should fail shows up as a
// plain string mismatch instead of a read of an error that isn't there.
std::string decode_error(const json& v, const RecordShape& shape) {
    auto r = decode_record(v, shape);
    return r ? "ok" : r.error();
}
// Malformed text throws, so a mistyped literal fails its test instead of passing for a decoding
// result.
json parse(const char* t) { return json::parse(t); }
}  // namespace

TEST(Records, UserSettingsDefaultsAndFilling) {
    // The reply form keeps declaration order in an ordered_json, while decode_record answers a
    // sorted json; going through text gives both sides the same type. If the shape and the
    // struct's initialisers disagree on a default, the two comparisons below fail.
    const json defaults = json::parse(platform::dump_json(user_settings_to_json(UserSettings{})));
    EXPECT_EQ(*decode_record(json::object(), user_settings_shape()), defaults);
    EXPECT_EQ(*decode_record(json::array(), user_settings_shape()), defaults);

    // An explicit null is not the same as an absent key: segmentSeconds stays null although its
    // default is 600, while the absent activeCourtFormatPresetId is filled in.
    auto only_null_segment = *decode_record(parse(R"({"segmentSeconds":null})"), user_settings_shape());
    EXPECT_TRUE(only_null_segment["segmentSeconds"].is_null());
    EXPECT_EQ(only_null_segment["activeCourtFormatPresetId"], "builtin/australian-general");
    EXPECT_EQ(defaults["segmentSeconds"], 600);

    // Array elements bind in declaration order, so these three land in email, replicateToken and
    // hfToken, and the fields after them take their defaults.
    auto three = *decode_record(parse(R"(["a@b", null, "hf"])"), user_settings_shape());
    EXPECT_EQ(three["email"], "a@b");
    EXPECT_TRUE(three["replicateToken"].is_null());
    EXPECT_EQ(three["hfToken"], "hf");
    EXPECT_EQ(three["enableChunking"], true);

    // The reply form decodes back to an equal record.
    EXPECT_EQ(*decode_record(defaults, user_settings_shape()), defaults);
}

TEST(Records, FailureTexts) {
    // The reply form's 21 values, in order, make a full positional array; the extra null makes it
    // 22, one more than the shape has fields. Dumping and parsing each value turns it from
    // ordered_json into json.
    json twenty_two = json::array();
    const auto reply_form = user_settings_to_json(UserSettings{});
    for (const auto& v : reply_form) twenty_two.push_back(json::parse(v.dump()));
    twenty_two.push_back(nullptr);
    struct Case { json value; const RecordShape* shape; const char* error; };
    const Case cases[] = {
        {parse(R"({"debugConsole":null})"), &user_settings_shape(), "invalid type: null, expected a boolean"},
        {parse(R"({"segmentSeconds":900.5})"), &user_settings_shape(), "invalid type: floating point `900.5`, expected i64"},
        {parse(R"({"segmentSeconds":600.0})"), &user_settings_shape(), "invalid type: floating point `600.0`, expected i64"},
        {json{{"segmentSeconds", std::numeric_limits<std::uint64_t>::max()}}, &user_settings_shape(),
         "invalid value: integer `18446744073709551615`, expected i64"},
        {twenty_two, &user_settings_shape(), "invalid length 22, expected fewer elements in array"},
        {json(nullptr), &audio_processing_request_shape(), "invalid type: null, expected struct AudioProcessingRequest"},
        {parse(R"({"files":[],"metadata":{}})"), &audio_processing_request_shape(), "missing field `knownSpeakers`"},
        {parse(R"({"metadata":{"knownSpeakers":[]}})"), &audio_processing_request_shape(), "missing field `files`"},
        // files sorts before metadata, so its failure comes first
        {parse(R"({"files":1,"metadata":2})"), &audio_processing_request_shape(),
         "invalid type: integer `1`, expected a sequence"},
        {parse(R"({"files":[],"metadata":null})"), &audio_processing_request_shape(),
         "invalid type: null, expected struct CaseMetadata"},
        {parse(R"([["a"]])"), &audio_processing_request_shape(),
         "invalid length 1, expected struct AudioProcessingRequest with 7 elements"},
        {parse(R"({"files":["a"],"metadata":{"knownSpeakers":[]},"copySourceAudioToLibrary":null})"),
         &audio_processing_request_shape(), "invalid type: null, expected a boolean"},
        {parse(R"({"FilePath":"a","fileName":"a","fileSize":1,"format":"mp3","createdAt":"t"})"),
         &audio_location_shape(), "missing field `filePath`"},
        {parse(R"({"filePath":"a","fileName":"a","fileSize":1024.0,"format":"mp3","createdAt":"t"})"),
         &audio_location_shape(), "invalid type: floating point `1024.0`, expected i64"},
        {parse(R"({"filePath":"a","fileName":"a","fileSize":1,"format":"mp3"})"), &audio_location_shape(),
         "missing field `createdAt`"},
        {parse(R"([null,"n",null])"), &save_saved_recipe_input_shape(),
         "invalid length 3, expected struct SaveSavedRecipeInput with 4 elements"},
        {parse(R"({"channelIndex":2147483648,"chunkIndex":0,"filePath":"f","globalStartSec":0,"globalEndSec":1,"durationSec":1})"),
         &audio_chunk_insert_shape(), "invalid value: integer `2147483648`, expected i32"},
        {parse(R"([-1,0,"p",0,900,900])"), &audio_chunk_insert_shape(),
         "invalid length 6, expected struct AudioChunkInsert with 7 elements"},
    };
    // The cases share this one source line, so the input is printed to show which of them failed.
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.value, *c.shape), c.error) << c.value.dump();
}

TEST(Records, AcceptedForms) {
    // The unknown key extra is ignored, nested value and all. The object and the two-element array
    // must normalise to the same record, with the five fields after metadata filled in both.
    auto obj = *decode_record(parse(R"({"files":["a.wav"],"metadata":{"knownSpeakers":[]},"extra":{"x":[[1]]}})"),
                              audio_processing_request_shape());
    auto pos = *decode_record(parse(R"([["a.wav"],{"knownSpeakers":[]}])"), audio_processing_request_shape());
    EXPECT_EQ(obj, pos);
    auto req = audio_processing_request_from(obj);
    EXPECT_FALSE(req.copySourceAudioToLibrary);
    EXPECT_FALSE(req.skipTrmBackgroundSplit);
    EXPECT_FALSE(req.displayFilename);

    // Seven elements are needed even though the last is null: FailureTexts has the same shape
    // refusing six. The -1 fits a signed i32, and the integer 5 is read as the real 5.0.
    auto chunk = audio_chunk_insert_from(*decode_record(parse(R"([-1,0,"p",5,900,900,null])"), audio_chunk_insert_shape()));
    EXPECT_EQ(chunk.channelIndex, -1);
    EXPECT_DOUBLE_EQ(chunk.globalStartSec, 5.0);
    EXPECT_FALSE(chunk.sourceFile);

    // The leading null stands for an absent id, since position alone tells the fields apart.
    auto saved = save_saved_recipe_input_from(*decode_record(parse(R"([null,"n",null,"[]"])"), save_saved_recipe_input_shape()));
    EXPECT_FALSE(saved.id);
    EXPECT_EQ(saved.name, "n");

    // null is a JSON value, so an execution request may carry it as input
    auto exec = recipe_execution_request_from(
        *decode_record(parse(R"({"recipeId":"standard-transcription","input":null})"), recipe_execution_request_shape()));
    EXPECT_TRUE(exec.input.is_null());

    // repeated keys keep the last value
    auto dup = *decode_record(parse(R"({"email":"a","email":"b"})"), user_settings_shape());
    EXPECT_EQ(dup["email"], "b");

    // Integers widen to reals but not the other way round: duration takes 90 here, while fileSize
    // refuses 1024.0 in FailureTexts.
    auto loc = audio_location_from(*decode_record(
        parse(R"({"filePath":"a","fileName":"a","fileSize":1,"format":"mp3","createdAt":"t","duration":90})"),
        audio_location_shape()));
    EXPECT_DOUBLE_EQ(*loc.duration, 90.0);
}

TEST(Decode, UnsignedRanges) {
    // 4294967295 is 2^32 - 1, the largest u32, so it passes and the next integer up fails.
    EXPECT_EQ(read_u32(json(4294967295LL)).value(), 4294967295u);
    EXPECT_EQ(read_u32(json(0)).value(), 0u);
    EXPECT_EQ(read_u32(json(4294967296LL)).error(), "invalid value: integer `4294967296`, expected u32");
    // A negative integer has the right type but lies out of range, so it is an invalid value; the
    // string "1" further down is an invalid type, as text is not converted to a number.
    EXPECT_EQ(read_u32(json(-1)).error(), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_u64(json(-5)).error(), "invalid value: integer `-5`, expected u64");
    EXPECT_EQ(read_f64(json(12)).value(), 12.0);
    EXPECT_EQ(read_i32(json("1")).error(), "invalid type: string \"1\", expected i32");
}

TEST(Records, Lists) {
    EXPECT_EQ(*decode_record_list(json::array(), audio_chunk_insert_shape()), json::array());
    // An object is refused even when empty, unlike the empty array above, which decodes to an
    // empty list.
    EXPECT_EQ(decode_record_list(json::object(), audio_chunk_insert_shape()).error(),
              "invalid type: map, expected a sequence");
    // The element's own error comes back unchanged, with no index to say which element failed.
    EXPECT_EQ(decode_record_list(parse(R"(["x"])"), audio_chunk_insert_shape()).error(),
              "invalid type: string \"x\", expected struct AudioChunkInsert");
}
