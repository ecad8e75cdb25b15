/*
 * Checks how JSON input is turned into typed records. decode_record holds a value against a
 * RecordShape, fills in defaults and yields either a complete JSON object or an error text; a
 * table's from_json then builds the struct from that object. A record may arrive as an object
 * matched by key or as an array matched by position, and both must end in the same result. Error
 * texts are compared whole, so their wording is part of the contract.
 */
#include <gtest/gtest.h>

#include <limits>

#include "commands/record.hpp"
#include "store/audio_chunks.hpp"
#include "store/audio_intake.hpp"
#include "store/user_settings.hpp"

using namespace commands;
using namespace store;
using platform::json;

namespace {
// The failure cases keep the address of the returned shape, so the shape must outlive the call.
const RecordShape& user_settings_shape() { return user_settings_table().shape(); }
const RecordShape& audio_processing_request_shape() { return audio_processing_request_table().shape(); }
const RecordShape& audio_chunk_insert_shape() { return audio_chunk_insert_table().shape(); }
// Success becomes "ok", so a value that is wrongly accepted shows up as a text mismatch and no
// error is read from a successful result.
std::string decode_error(const json& v, const RecordShape& shape) {
    auto r = decode_record(v, shape);
    return r ? "ok" : r.error();
}
json parse(const char* t) { return json::parse(t); }
}  // namespace

TEST(Records, UserSettingsDefaultsAndFilling) {
    const json defaults = json::parse(platform::dump_json(user_settings_table().to_json(UserSettings{})));
    EXPECT_EQ(*decode_record(json::object(), user_settings_shape()), defaults);
    // An empty array counts as a record with every position missing, which works here because each
    // settings field has a default.
    EXPECT_EQ(*decode_record(json::array(), user_settings_shape()), defaults);

    // Null and missing differ: a missing segmentSeconds becomes 600, while an explicit null stays
    // null.
    auto only_null_segment = *decode_record(parse(R"({"segmentSeconds":null})"), user_settings_shape());
    EXPECT_TRUE(only_null_segment["segmentSeconds"].is_null());
    EXPECT_EQ(only_null_segment["activeCourtFormatPresetId"], "builtin/australian-general");
    EXPECT_EQ(defaults["segmentSeconds"], 600);

    // Positions 0, 1 and 2 fill email, replicateToken and hfToken; the fields after them take
    // their defaults.
    auto three = *decode_record(parse(R"(["a@b", null, "hf"])"), user_settings_shape());
    EXPECT_EQ(three["email"], "a@b");
    EXPECT_TRUE(three["replicateToken"].is_null());
    EXPECT_EQ(three["hfToken"], "hf");
    EXPECT_EQ(three["enableChunking"], true);

    // The reply form decodes back to an equal record.
    EXPECT_EQ(*decode_record(defaults, user_settings_shape()), defaults);
}

TEST(Records, FailureTexts) {
    // The reply form supplies 21 values in field order, each valid at its position, and the added
    // null makes 22. That leaves the count as the one thing wrong.
    json twenty_two = json::array();
    const auto reply_form = user_settings_table().to_json(UserSettings{});
    for (const auto& v : reply_form) twenty_two.push_back(json::parse(v.dump()));
    twenty_two.push_back(nullptr);
    struct Case { json value; const RecordShape* shape; const char* error; };
    // Numbers are judged by JSON type and range: 600.0 is refused for an i64 although it is whole,
    // and 2147483648 is one above the largest i32. Fields are checked in order and the first
    // failure is reported, so a case aimed at a later field needs valid values before it. Six of
    // seven chunk values are refused even though the seventh may be null.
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
        {parse(R"({"channelIndex":2147483648,"chunkIndex":0,"filePath":"f","globalStartSec":0,"globalEndSec":1,"durationSec":1})"),
         &audio_chunk_insert_shape(), "invalid value: integer `2147483648`, expected i32"},
        {parse(R"([-1,0,"p",0,900,900])"), &audio_chunk_insert_shape(),
         "invalid length 6, expected struct AudioChunkInsert with 7 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.value, *c.shape), c.error) << c.value.dump();
}

TEST(Records, AcceptedForms) {
    // The unknown key "extra" with its nested value must leave no trace, or the comparison with
    // the positional form would fail.
    auto obj = *decode_record(parse(R"({"files":["a.wav"],"metadata":{"knownSpeakers":[]},"extra":{"x":[[1]]}})"),
                              audio_processing_request_shape());
    // Two values are enough for this seven-field record because the remaining five have defaults.
    auto pos = *decode_record(parse(R"([["a.wav"],{"knownSpeakers":[]}])"), audio_processing_request_shape());
    EXPECT_EQ(obj, pos);
    auto req = audio_processing_request_table().from_json(obj);
    EXPECT_FALSE(req.copySourceAudioToLibrary);
    EXPECT_FALSE(req.skipTrmBackgroundSplit);
    EXPECT_FALSE(req.displayFilename);

    // The closing null has to be written out, since a positional chunk needs all seven elements.
    // The whole number 5 is accepted for a floating point field.
    auto chunk = audio_chunk_insert_table().from_json(
        *decode_record(parse(R"([-1,0,"p",5,900,900,null])"), audio_chunk_insert_shape()));
    EXPECT_EQ(chunk.channelIndex, -1);
    EXPECT_DOUBLE_EQ(chunk.globalStartSec, 5.0);
    EXPECT_FALSE(chunk.sourceFile);

    // repeated keys keep the last value
    auto dup = *decode_record(parse(R"({"email":"a","email":"b"})"), user_settings_shape());
    EXPECT_EQ(dup["email"], "b");
}

TEST(Records, Lists) {
    EXPECT_EQ(*decode_record_list(json::array(), audio_chunk_insert_shape()), json::array());
    // An array can stand for a record, but an object cannot stand for a list, not even an empty
    // one.
    EXPECT_EQ(decode_record_list(json::object(), audio_chunk_insert_shape()).error(),
              "invalid type: map, expected a sequence");
    // The error of a bad element is passed on as it is, without its index.
    EXPECT_EQ(decode_record_list(parse(R"(["x"])"), audio_chunk_insert_shape()).error(),
              "invalid type: string \"x\", expected struct AudioChunkInsert");
}
