/*
 * Holds the shapes of seven record-valued arguments, the reader that checks JSON against them and
 * the functions that turn the result into C++ structs. A payload goes first through decode_record,
 * with a shape from its accessor or from shape_named, and the normalised object then goes to the
 * matching _from function, which relies on its keys being there. Shapes are function-local
 * statics, built once, so one can refer to another by address. For user settings the missing
 * values come from user_settings_to_json, so the serialiser also feeds the decoder.
 */
#include "core/args/records.hpp"

namespace core::args {
namespace {
using K = FieldKind;
using P = Presence;

// Rebuilds the value from the typed reader's result, except for the two JSON kinds, which go
// through as they came. The other Opt kinds accept null before the reader runs.
Result<json> read_field(const FieldDef& f, const json& v) {
    switch (f.kind) {
        case K::Text: return json(TRY(read_string(v)));
        case K::OptText:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_string(v)));
        case K::Flag: return json(TRY(read_bool(v)));
        case K::I32: return json(TRY(read_i32(v)));
        case K::I64: return json(TRY(read_i64(v)));
        case K::OptI64:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_i64(v)));
        case K::Real: return json(TRY(read_f64(v)));
        case K::OptReal:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_f64(v)));
        case K::TextList: return json(TRY(read_string_list(v)));
        case K::Json: return v;
        case K::OptJson: return v;
        // Recursion: metadata inside an AudioProcessingRequest is decoded here against the
        // CaseMetadata shape. A Record row without a shape would dereference null.
        case K::Record: return decode_record(v, *f.record);
    }
    return json(nullptr);
}

// Supplies what the input left out. NoValue falls to the default branch and becomes null; the
// object form has already refused Required fields before calling this.
json presence_value(const FieldDef& f, const RecordShape& shape) {
    switch (f.presence) {
        case P::DefaultFalse: return false;
        case P::RecordDefault: return shape.defaults.at(f.key);
        default: return nullptr;
    }
}

std::string length_description(const RecordShape& s) {
    return "struct " + std::string(s.name) + " with " + std::to_string(s.fields.size()) + " elements";
}

// Keeps null apart from the empty string: null gives nullopt, "" gives an optional holding an
// empty string.
std::optional<std::string> opt_text(const json& v) {
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}

RecordShape make_shape(const char* name, std::vector<FieldDef> fields, size_t min_positional, bool fills,
                       json defaults = json::object()) {
    return RecordShape{name, std::move(fields), min_positional, fills, std::move(defaults)};
}
}  // namespace

// Gives back a new object keyed by field name whichever form came in, so later code need not know
// whether the caller sent an object or an array.
Result<json> decode_record(const json& value, const RecordShape& shape) {
    json out = json::object();
    if (value.is_object()) {
        // Keys are visited in ascending byte order (the parsed object is sorted); unclaimed keys
        // are skipped with their values.
        for (const auto& [key, v] : value.items()) {
            // A linear search per key; with sorted keys the first error belongs to the smallest
            // bad key, not to the first declared field. In a SaveSavedRecipeInput with a bad name
            // and a bad description, description is reported.
            for (const auto& f : shape.fields) {
                if (key == f.key) {
                    out[f.key] = TRY(read_field(f, v));
                    break;
                }
            }
        }
        for (const auto& f : shape.fields) {
            // A key sent as null counts as present, so it is not replaced by a default.
            if (out.contains(f.key)) continue;
            if (f.presence == P::Required) return fail(missing_field(f.key));
            out[f.key] = presence_value(f, shape);
        }
        return out;
    }
    if (value.is_array()) {
        size_t n = value.size();
        // The smaller of the two lengths bounds the loop, so neither the field list nor the array
        // is overrun; the count is judged afterwards, which lets a bad element be reported before
        // a wrong length.
        for (size_t i = 0; i < shape.fields.size() && i < n; ++i) {
            const auto& f = shape.fields[i];
            out[f.key] = TRY(read_field(f, value[i]));
        }
        if (n < shape.fields.size()) {
            // An AudioProcessingRequest has 7 fields and a minimum of 2: two elements pass and the
            // other five become false, false, null, null, null, while one element fails. A
            // CaseMetadata does not fill, so 7 of its 8 elements already fail.
            if (!shape.fills_positional || n < shape.min_positional)
                return fail(invalid_length(n, length_description(shape)));
            for (size_t i = n; i < shape.fields.size(); ++i) {
                const auto& f = shape.fields[i];
                out[f.key] = presence_value(f, shape);
            }
        } else if (n > shape.fields.size()) {
            return fail(invalid_length(n, "fewer elements in array"));
        }
        return out;
    }
    return fail(invalid_type(value, "struct " + std::string(shape.name)));
}

Result<json> decode_record_list(const json& value, const RecordShape& shape) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    json out = json::array();
    for (const auto& e : value) out.push_back(TRY(decode_record(e, shape)));
    return out;
}

// knownSpeakers is the one Required field, so an object must carry at least that key. The static
// gives the shape a fixed address, which audio_processing_request_shape stores.
const RecordShape& case_metadata_shape() {
    static const RecordShape s = make_shape("CaseMetadata",
                                            {{"defendant", K::OptText, P::NoValue},
                                             {"prosecutor", K::OptText, P::NoValue},
                                             {"victims", K::OptText, P::NoValue},
                                             {"judge", K::OptText, P::NoValue},
                                             {"places", K::OptText, P::NoValue},
                                             {"slang", K::OptText, P::NoValue},
                                             {"caseType", K::OptText, P::NoValue},
                                             {"knownSpeakers", K::TextList, P::Required}},
                                            8, false);
    return s;
}

// The two Required fields come first, matching the positional minimum of 2, so the fill never
// reaches a Required field. Reordering the rows would change the meaning of positional input.
const RecordShape& audio_processing_request_shape() {
    static const RecordShape s = make_shape("AudioProcessingRequest",
                                            {{"files", K::TextList, P::Required},
                                             {"metadata", K::Record, P::Required, &case_metadata_shape()},
                                             {"copySourceAudioToLibrary", K::Flag, P::DefaultFalse},
                                             {"skipTrmBackgroundSplit", K::Flag, P::DefaultFalse},
                                             {"displayFilename", K::OptText, P::NoValue},
                                             {"scheduledStartAt", K::OptText, P::NoValue},
                                             {"sourceSegmentManifestJson", K::OptText, P::NoValue}},
                                            2, true);
    return s;
}

// A missing id is accepted and becomes null, but the positional form needs all four elements, with
// null written out for an unset id or description.
const RecordShape& save_saved_recipe_input_shape() {
    static const RecordShape s = make_shape("SaveSavedRecipeInput",
                                            {{"id", K::OptText, P::NoValue},
                                             {"name", K::Text, P::Required},
                                             {"description", K::OptText, P::NoValue},
                                             {"rowsJson", K::Text, P::Required}},
                                            4, false);
    return s;
}

// input is plain Json: the key must be there, yet its value may be null. metadata is OptJson and
// may be left out of an object.
const RecordShape& recipe_execution_request_shape() {
    static const RecordShape s = make_shape("RecipeExecutionRequest",
                                            {{"recipeId", K::Text, P::Required},
                                             {"input", K::Json, P::Required},
                                             {"executionId", K::OptText, P::NoValue},
                                             {"metadata", K::OptJson, P::NoValue}},
                                            4, false);
    return s;
}

const RecordShape& audio_location_shape() {
    static const RecordShape s = make_shape("AudioLocation",
                                            {{"filePath", K::Text, P::Required},
                                             {"fileName", K::Text, P::Required},
                                             {"fileSize", K::I64, P::Required},
                                             {"format", K::Text, P::Required},
                                             {"duration", K::OptReal, P::NoValue},
                                             {"checksum", K::OptText, P::NoValue},
                                             {"metadata", K::OptJson, P::NoValue},
                                             {"createdAt", K::Text, P::Required}},
                                            8, false);
    return s;
}

const RecordShape& audio_chunk_insert_shape() {
    static const RecordShape s = make_shape("AudioChunkInsert",
                                            {{"channelIndex", K::I32, P::Required},
                                             {"chunkIndex", K::I32, P::Required},
                                             {"filePath", K::Text, P::Required},
                                             {"globalStartSec", K::Real, P::Required},
                                             {"globalEndSec", K::Real, P::Required},
                                             {"durationSec", K::Real, P::Required},
                                             {"sourceFile", K::OptText, P::NoValue}},
                                            7, false);
    return s;
}

// Every field is RecordDefault and the minimum is 0, so both {} and [] decode to the settings of a
// default-built UserSettings. A null sent for email stays null instead of taking the default.
const RecordShape& user_settings_shape() {
    static const RecordShape s = [] {
        std::vector<FieldDef> f = {
            {"email", K::OptText, P::RecordDefault},
            {"replicateToken", K::OptText, P::RecordDefault},
            {"hfToken", K::OptText, P::RecordDefault},
            {"defaultPromptId", K::OptText, P::RecordDefault},
            {"debugConsole", K::Flag, P::RecordDefault},
            {"exportTemplate", K::OptText, P::RecordDefault},
            {"exportTemplateWord", K::OptText, P::RecordDefault},
            {"exportBlankLineBetweenParagraphs", K::Flag, P::RecordDefault},
            {"splitTrmChannels", K::Flag, P::RecordDefault},
            {"enableChunking", K::Flag, P::RecordDefault},
            {"prioritizeFirst20m", K::Flag, P::RecordDefault},
            {"segmentSeconds", K::OptI64, P::RecordDefault},
            {"defaultRecipeId", K::OptText, P::RecordDefault},
            {"enableSummariesGlossary", K::Flag, P::RecordDefault},
            {"guessSpeakerNames", K::Flag, P::RecordDefault},
            {"regexRecipesJson", K::OptText, P::RecordDefault},
            {"enableAustralianSpelling", K::Flag, P::RecordDefault},
            {"enableAustralianCourtFormatting", K::Flag, P::RecordDefault},
            {"activeCourtFormatPresetId", K::OptText, P::RecordDefault},
            {"courtFormatCustomRulesText", K::OptText, P::RecordDefault},
            {"courtFormatPresetsJson", K::OptText, P::RecordDefault},
        };
        // Goes through text to turn the insertion-ordered JSON into the sorted json type that the
        // shape holds.
        json defaults = json::parse(platform::dump_json(user_settings_to_json(UserSettings{})));
        return make_shape("UserSettings", std::move(f), 0, true, std::move(defaults));
    }();
    return s;
}

const RecordShape* shape_named(std::string_view name) {
    // Building this list calls the seven accessors, so the first lookup constructs the shapes not
    // yet in use, whichever name is asked for. A new shape has to be added here to be found by
    // name.
    for (const RecordShape* s : {&audio_processing_request_shape(), &save_saved_recipe_input_shape(),
                                 &recipe_execution_request_shape(), &audio_location_shape(), &case_metadata_shape(),
                                 &audio_chunk_insert_shape(), &user_settings_shape()})
        if (name == s->name) return s;
    return nullptr;
}

// Expects decode_record's output, not a raw payload: at throws on a missing key, and it is
// decoding that puts null in place of an omitted optional field.
CaseMetadata case_metadata_from(const json& n) {
    CaseMetadata m;
    m.defendant = opt_text(n.at("defendant"));
    m.prosecutor = opt_text(n.at("prosecutor"));
    m.victims = opt_text(n.at("victims"));
    m.judge = opt_text(n.at("judge"));
    m.places = opt_text(n.at("places"));
    m.slang = opt_text(n.at("slang"));
    m.caseType = opt_text(n.at("caseType"));
    m.knownSpeakers = n.at("knownSpeakers").get<std::vector<std::string>>();
    return m;
}

AudioProcessingRequest audio_processing_request_from(const json& n) {
    AudioProcessingRequest r;
    r.files = n.at("files").get<std::vector<std::string>>();
    // The nested object was normalised by the same decode, so its eight keys are there as well.
    r.metadata = case_metadata_from(n.at("metadata"));
    r.copySourceAudioToLibrary = n.at("copySourceAudioToLibrary").get<bool>();
    r.skipTrmBackgroundSplit = n.at("skipTrmBackgroundSplit").get<bool>();
    r.displayFilename = opt_text(n.at("displayFilename"));
    r.scheduledStartAt = opt_text(n.at("scheduledStartAt"));
    r.sourceSegmentManifestJson = opt_text(n.at("sourceSegmentManifestJson"));
    return r;
}

SaveSavedRecipeInput save_saved_recipe_input_from(const json& n) {
    // The braces fill members by position, so this order has to follow the struct's own: swapping
    // the two optional texts would still compile.
    return {opt_text(n.at("id")), n.at("name").get<std::string>(), opt_text(n.at("description")),
            n.at("rowsJson").get<std::string>()};
}

RecipeExecutionRequest recipe_execution_request_from(const json& n) {
    RecipeExecutionRequest r;
    r.recipeId = n.at("recipeId").get<std::string>();
    r.input = n.at("input");
    r.executionId = opt_text(n.at("executionId"));
    // Assigned only when there is a value, so that null leaves the member as it was default-built
    // instead of storing a JSON null.
    if (!n.at("metadata").is_null()) r.metadata = n.at("metadata");
    return r;
}

AudioLocation audio_location_from(const json& n) {
    AudioLocation a;
    a.filePath = n.at("filePath").get<std::string>();
    a.fileName = n.at("fileName").get<std::string>();
    a.fileSize = n.at("fileSize").get<std::int64_t>();
    a.format = n.at("format").get<std::string>();
    // get<double> throws on null, so absence has to be tested first; an untouched duration keeps
    // its initial value.
    if (!n.at("duration").is_null()) a.duration = n.at("duration").get<double>();
    a.checksum = opt_text(n.at("checksum"));
    if (!n.at("metadata").is_null()) a.metadata = n.at("metadata");
    a.createdAt = n.at("createdAt").get<std::string>();
    return a;
}

AudioChunkInsert audio_chunk_insert_from(const json& n) {
    AudioChunkInsert c;
    c.channelIndex = n.at("channelIndex").get<std::int32_t>();
    c.chunkIndex = n.at("chunkIndex").get<std::int32_t>();
    c.filePath = n.at("filePath").get<std::string>();
    c.globalStartSec = n.at("globalStartSec").get<double>();
    c.globalEndSec = n.at("globalEndSec").get<double>();
    c.durationSec = n.at("durationSec").get<double>();
    c.sourceFile = opt_text(n.at("sourceFile"));
    return c;
}

// Each key read here must also be in user_settings_shape, since at throws otherwise. A setting
// added to the struct needs its line here, a row in the shape and a line in user_settings_to_json.
UserSettings user_settings_from(const json& n) {
    UserSettings s;
    s.email = opt_text(n.at("email"));
    s.replicateToken = opt_text(n.at("replicateToken"));
    s.hfToken = opt_text(n.at("hfToken"));
    s.defaultPromptId = opt_text(n.at("defaultPromptId"));
    s.debugConsole = n.at("debugConsole").get<bool>();
    s.exportTemplate = opt_text(n.at("exportTemplate"));
    s.exportTemplateWord = opt_text(n.at("exportTemplateWord"));
    s.exportBlankLineBetweenParagraphs = n.at("exportBlankLineBetweenParagraphs").get<bool>();
    s.splitTrmChannels = n.at("splitTrmChannels").get<bool>();
    s.enableChunking = n.at("enableChunking").get<bool>();
    s.prioritizeFirst20m = n.at("prioritizeFirst20m").get<bool>();
    const json& seg = n.at("segmentSeconds");
    // The two branches need one common type, hence the explicit optional around the number.
    s.segmentSeconds = seg.is_null() ? std::nullopt : std::optional<std::int64_t>(seg.get<std::int64_t>());
    s.defaultRecipeId = opt_text(n.at("defaultRecipeId"));
    s.enableSummariesGlossary = n.at("enableSummariesGlossary").get<bool>();
    s.guessSpeakerNames = n.at("guessSpeakerNames").get<bool>();
    s.regexRecipesJson = opt_text(n.at("regexRecipesJson"));
    s.enableAustralianSpelling = n.at("enableAustralianSpelling").get<bool>();
    s.enableAustralianCourtFormatting = n.at("enableAustralianCourtFormatting").get<bool>();
    s.activeCourtFormatPresetId = opt_text(n.at("activeCourtFormatPresetId"));
    s.courtFormatCustomRulesText = opt_text(n.at("courtFormatCustomRulesText"));
    s.courtFormatPresetsJson = opt_text(n.at("courtFormatPresetsJson"));
    return s;
}

// Writes the settings in the order of user_settings_shape's rows, with null for an unset optional.
// The same object serves as the source of defaults, so a key missing here would make
// presence_value throw when that field is omitted.
platform::ordered_json user_settings_to_json(const UserSettings& s) {
    // The return type is spelled out because the two returns, a null pointer and a string, would
    // not deduce to one type.
    auto opt = [](const std::optional<std::string>& v) -> platform::ordered_json {
        if (!v) return nullptr;
        return *v;
    };
    platform::ordered_json j;
    j["email"] = opt(s.email);
    j["replicateToken"] = opt(s.replicateToken);
    j["hfToken"] = opt(s.hfToken);
    j["defaultPromptId"] = opt(s.defaultPromptId);
    j["debugConsole"] = s.debugConsole;
    j["exportTemplate"] = opt(s.exportTemplate);
    j["exportTemplateWord"] = opt(s.exportTemplateWord);
    j["exportBlankLineBetweenParagraphs"] = s.exportBlankLineBetweenParagraphs;
    j["splitTrmChannels"] = s.splitTrmChannels;
    j["enableChunking"] = s.enableChunking;
    j["prioritizeFirst20m"] = s.prioritizeFirst20m;
    j["segmentSeconds"] = platform::or_null(s.segmentSeconds);
    j["defaultRecipeId"] = opt(s.defaultRecipeId);
    j["enableSummariesGlossary"] = s.enableSummariesGlossary;
    j["guessSpeakerNames"] = s.guessSpeakerNames;
    j["regexRecipesJson"] = opt(s.regexRecipesJson);
    j["enableAustralianSpelling"] = s.enableAustralianSpelling;
    j["enableAustralianCourtFormatting"] = s.enableAustralianCourtFormatting;
    j["activeCourtFormatPresetId"] = opt(s.activeCourtFormatPresetId);
    j["courtFormatCustomRulesText"] = opt(s.courtFormatCustomRulesText);
    j["courtFormatPresetsJson"] = opt(s.courtFormatPresetsJson);
    return j;
}
}  // namespace core::args
