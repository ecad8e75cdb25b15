#pragma once
// The record-valued command arguments. One generic reader (object or positional array form)
// checks a value against a record's shape and gives it back normalised: every field present,
// absent ones filled by their presence rule. The typed structs below are built from that.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/args/decode.hpp"

namespace core::args {
enum class FieldKind { Text, OptText, Flag, I32, I64, OptI64, Real, OptReal, TextList, Json, OptJson, Record };
enum class Presence { Required, NoValue, DefaultFalse, RecordDefault };

struct RecordShape;

struct FieldDef {
    const char* key;
    FieldKind kind;
    Presence presence;
    const RecordShape* record = nullptr;  // for FieldKind::Record
};

struct RecordShape {
    const char* name;          // "AudioProcessingRequest"
    std::vector<FieldDef> fields;
    size_t min_positional;     // fewest elements the positional form accepts
    bool fills_positional;     // missing trailing elements take their presence-rule values
    platform::json defaults;   // RecordDefault values (UserSettings only)
};

const RecordShape& audio_processing_request_shape();
const RecordShape& save_saved_recipe_input_shape();
const RecordShape& recipe_execution_request_shape();
const RecordShape& audio_location_shape();
const RecordShape& case_metadata_shape();
const RecordShape& audio_chunk_insert_shape();
const RecordShape& user_settings_shape();
// Looks a shape up by record name; nullptr when unknown.
const RecordShape* shape_named(std::string_view name);

// Decodes one record: an object keyed by field names or an array in declaration order.
// Answers the normalised object (keys in declaration order are irrelevant: it is a sorted json).
Result<json> decode_record(const json& value, const RecordShape& shape);
// Decodes a list of records; the first failing element ends decoding.
Result<json> decode_record_list(const json& value, const RecordShape& shape);

struct CaseMetadata {
    std::optional<std::string> defendant, prosecutor, victims, judge, places, slang, caseType;
    std::vector<std::string> knownSpeakers;
};

struct AudioProcessingRequest {
    std::vector<std::string> files;
    CaseMetadata metadata;
    bool copySourceAudioToLibrary = false;
    bool skipTrmBackgroundSplit = false;
    std::optional<std::string> displayFilename;
    std::optional<std::string> scheduledStartAt;
    std::optional<std::string> sourceSegmentManifestJson;
};

struct SaveSavedRecipeInput {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> description;
    std::string rowsJson;
};

struct RecipeExecutionRequest {
    std::string recipeId;
    json input;
    std::optional<std::string> executionId;
    std::optional<json> metadata;
};

struct AudioLocation {
    std::string filePath, fileName;
    std::int64_t fileSize = 0;
    std::string format;
    std::optional<double> duration;
    std::optional<std::string> checksum;
    std::optional<json> metadata;
    std::string createdAt;
};

struct AudioChunkInsert {
    std::int32_t channelIndex = 0;
    std::int32_t chunkIndex = 0;
    std::string filePath;
    double globalStartSec = 0, globalEndSec = 0, durationSec = 0;
    std::optional<std::string> sourceFile;
};

struct UserSettings {
    std::optional<std::string> email, replicateToken, hfToken, defaultPromptId;
    bool debugConsole = false;
    std::optional<std::string> exportTemplate, exportTemplateWord;
    bool exportBlankLineBetweenParagraphs = false;
    bool splitTrmChannels = false;
    bool enableChunking = true;
    bool prioritizeFirst20m = true;
    std::optional<std::int64_t> segmentSeconds = 600;
    std::optional<std::string> defaultRecipeId;
    bool enableSummariesGlossary = false;
    bool guessSpeakerNames = false;
    std::optional<std::string> regexRecipesJson;
    bool enableAustralianSpelling = true;
    bool enableAustralianCourtFormatting = true;
    std::optional<std::string> activeCourtFormatPresetId = std::string("builtin/australian-general");
    std::optional<std::string> courtFormatCustomRulesText, courtFormatPresetsJson;
};

// Typed views of normalised records (as decode_record answers them).
CaseMetadata case_metadata_from(const json& normalised);
AudioProcessingRequest audio_processing_request_from(const json& normalised);
SaveSavedRecipeInput save_saved_recipe_input_from(const json& normalised);
RecipeExecutionRequest recipe_execution_request_from(const json& normalised);
AudioLocation audio_location_from(const json& normalised);
AudioChunkInsert audio_chunk_insert_from(const json& normalised);
UserSettings user_settings_from(const json& normalised);

// The reply form of UserSettings: the 21 keys in declaration order, null for no value.
platform::ordered_json user_settings_to_json(const UserSettings& s);
}  // namespace core::args
