/*
 * Answers a recipe request with a fixed two-step run: the input list is decoded, its first element
 * gives one row in simple_zevuzoreduz, and two constant words serve as the transcript.
 * execute_recipe checks the recipe id, then hands a Run to run_placeholder, which fills its logs
 * and step results on the way; both are copied into the reply whether the run succeeded or failed.
 * The row moves from CONVERTING_AUDIO through TRANSCRIBED to COMPLETED, so the order of the
 * database blocks matters. The two record tables at the end describe how the request and the list
 * elements are read from JSON.
 */
#include "pipeline/execute_recipe.hpp"

#include <fmt/format.h>

#include <chrono>

#include "pipeline/recipe_catalogue.hpp"
#include "platform/log.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"

namespace pipeline {
using platform::json;
using platform::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {
// Log entries and step results both take a step's id and name from here. The names are also
// spelled out in run_placeholder's messages, so a rename has to be made in both places.
struct StepInfo {
    const char* id;
    const char* name;
    const char* input_type;
    const char* output_type;
};
constexpr StepInfo kConvert{"audio-to-mp3", "Audio to MP3 Converter", "AudioLocationArray", "AudioLocation"};
constexpr StepInfo kTranscribe{"whisperx-transcription", "WhisperX Transcription", "AudioLocation", "WordJsonArray"};

// Whole milliseconds, with the fraction cut off: 1.9 ms gives 1, and a very quick step gives 0.
// The steady clock keeps the difference right when the system time is changed during a run.
std::int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A null pointer becomes JSON null; a JSON string must not be built from it directly.
ordered_json opt(const char* s) { return s ? ordered_json(s) : ordered_json(nullptr); }

// The log list and step results of one run.
struct Run {
    Clock::time_point began = Clock::now();
    ordered_json logs = ordered_json::array();
    ordered_json step_results = ordered_json::array();

    // `step` is null for entries about the run as a whole; stepId and stepName are then null but
    // still present.
    void log(const char* level, const StepInfo* step, std::string message, json data) {
        ordered_json e;
        e["timestamp"] = platform::rfc3339_utc_now();
        e["level"] = level;
        e["stepId"] = opt(step ? step->id : nullptr);
        e["stepName"] = opt(step ? step->name : nullptr);
        e["message"] = std::move(message);
        e["data"] = std::move(data);
        logs.push_back(std::move(e));
    }

    // Only finished steps are recorded. A failure adds no entry here; its cause reaches the reply
    // through the error field and the closing log entry.
    void step_succeeded(const StepInfo& step, std::int64_t execution_time, json metadata) {
        ordered_json r;
        r["stepId"] = step.id;
        r["stepName"] = step.name;
        r["success"] = true;
        r["executionTime"] = execution_time;
        r["inputType"] = step.input_type;
        r["outputType"] = step.output_type;
        r["error"] = nullptr;
        r["metadata"] = std::move(metadata);
        step_results.push_back(std::move(r));
    }
};

ordered_json placeholder_word(double start, double end, const char* word, double confidence, const char* punctuation) {
    ordered_json w;
    w["start"] = start;
    w["end"] = end;
    w["word"] = word;
    w["speaker"] = "SPK_0";
    w["confidence"] = confidence;
    w["punctuation"] = punctuation;
    w["isFiller"] = false;
    w["isCorrected"] = false;
    w["tokenOrigin"] = "whisperx";
    return w;
}

// An early return leaves `run` with the entries made so far, and the row, once inserted, with the
// last status written to it.
Result<ordered_json> run_placeholder(Run& run, const json& input) {
    run.log("info", &kConvert, "Executing step 1/2: Audio to MP3 Converter",
            {{"stepId", kConvert.id}, {"stepName", kConvert.name}});
    // The whole list has to decode before a struct is built or a row written.
    auto decoded = commands::decode_record_list(input, audio_location_table().shape());
    if (!decoded) return fail("Failed to parse input as AudioLocationArray: " + decoded.error());
    std::vector<AudioLocation> locations;
    for (const auto& l : *decoded) locations.push_back(audio_location_table().from_json(l));
    platform::log::info(fmt::format("Processing {} audio files", locations.size()));
    std::string row_id = platform::uuid_v4();
    std::string created_at = platform::rfc3339_utc_now();
    // Comes before the insert, so an empty list leaves no row behind, and before front(), which is
    // undefined on an empty vector.
    if (locations.empty()) return fail("No audio files provided");
    const auto& first = locations.front();
    {
        // The connection lives only for this block; the table has to exist before the insert.
        auto db = TRY(store::open_db());
        TRY_STATUS(store::ensure_zevuzoreduz_table(db));
        // One row per run, not per file: a list of three files stores only the first one's name
        // and duration. A missing duration is stored as 0.0.
        auto inserted = db.execute(
            "INSERT INTO simple_zevuzoreduz (id, filename, status, created_at, duration) VALUES (?1, ?2, "
            "'CONVERTING_AUDIO', ?3, ?4)",
            row_id, first.fileName, created_at, first.duration.value_or(0.0));
        if (!inserted) return fail("Failed to insert initial transcript row: " + inserted.error());
    }
    // The conversion is a stand-in: the converted audio is the first input itself.
    const std::string& converted_name = first.fileName;
    {
        auto db = TRY(store::open_db());
        auto updated = db.execute("UPDATE simple_zevuzoreduz SET status = 'TRANSCRIBED' WHERE id = ?1", row_id);
        if (!updated) return fail("Failed to update transcript status: " + updated.error());
    }
    // Counted from the start of the run, so it includes the decoding and both database blocks
    // above.
    std::int64_t convert_ms = ms_since(run.began);
    run.step_succeeded(kConvert, convert_ms, {{"inputFileCount", locations.size()}, {"processingTime", convert_ms}});
    run.log("info", &kConvert, "Step completed successfully: Audio to MP3 Converter",
            {{"executionTime", convert_ms}, {"inputFileCount", locations.size()}, {"stepId", kConvert.id}});

    auto step2_began = Clock::now();
    run.log("info", &kTranscribe, "Executing step 2/2: WhisperX Transcription",
            {{"stepId", kTranscribe.id}, {"stepName", kTranscribe.name}});
    platform::log::info("Starting transcription for: " + converted_name);
    // The transcript is the same for any input. The word and speaker counts and full_text below
    // restate it and have to change with it.
    ordered_json words = ordered_json::array({placeholder_word(0.0, 0.5, "Hello", 0.95, ""),
                                              placeholder_word(0.5, 1.0, "world", 0.92, ".")});
    std::int64_t transcribe_ms = ms_since(step2_began);
    // Recorded before the final update, which writes run.step_results into the row; any later, the
    // row would hold the first step only.
    run.step_succeeded(kTranscribe, transcribe_ms,
                       {{"processingTime", transcribe_ms}, {"speakerCount", 1}, {"wordCount", 2}});
    run.log("info", &kTranscribe, "Step completed successfully: WhisperX Transcription",
            {{"executionTime", transcribe_ms}, {"speakerCount", 1}, {"stepId", kTranscribe.id}, {"wordCount", 2}});

    {
        auto db = TRY(store::open_db());
        std::string full_text = "Hello world";
        // Parameters are bound by number: ?1 is the row id although it stands last in the
        // statement, and full_text fills both ?3 and ?5.
        auto finalised = db.execute(
            "UPDATE simple_zevuzoreduz SET status = 'COMPLETED', completed_at = ?2, full_text = ?3, raw_json = ?4, "
            "rendered_text = ?5, step_results = ?6 WHERE id = ?1",
            row_id, platform::rfc3339_utc_now(), full_text, platform::dump_json(words), full_text,
            platform::dump_json(run.step_results));
        if (!finalised) return fail("Failed to finalise transcript row: " + finalised.error());
    }
    return words;
}
}  // namespace

Result<ordered_json> execute_recipe(const RecipeExecutionRequest& request) {
    const std::string& recipe_id = request.recipeId;
    platform::log::info("Executing recipe: " + recipe_id);
    // A caller's id is taken as it is, even an empty one. Otherwise the UUID keeps two runs
    // started in the same second apart.
    std::string execution_id =
        request.executionId.value_or(fmt::format("exec_{}_{}", platform::unix_seconds_now(), platform::uuid_v4()));
    Run run;
    run.log("info", nullptr, "Starting recipe execution: " + recipe_id,
            {{"executionId", execution_id}, {"recipeId", recipe_id}});
    // Returning here drops `run` with its first log entry: the caller gets a plain error, and no
    // row has been made.
    if (!find_recipe(recipe_id)) {
        platform::log::error("Unknown recipe: " + recipe_id);
        return fail("Unknown recipe: " + recipe_id);
    }
    // Changes only the wording of the closing log entry; both catalogue recipes run the same two
    // steps.
    bool standard = recipe_id == "standard-transcription";
    auto words = run_placeholder(run, request.input);
    // Taken once, so the closing log entry and the reply give the same time.
    std::int64_t elapsed = ms_since(run.began);
    if (words) {
        run.log("info", nullptr,
                standard ? "Standard recipe execution completed successfully" : "Recipe execution completed successfully",
                {{"executionTime", elapsed}, {"totalSteps", run.step_results.size()}});
    } else {
        run.log("error", nullptr,
                fmt::format("{}: {}", standard ? "Standard recipe execution failed" : "Recipe execution failed",
                            words.error()),
                {{"error", words.error()}, {"executionTime", elapsed}});
    }
    ordered_json result;
    result["success"] = words.has_value();
    // One of data and error is null, and both keys are present either way.
    result["data"] = words ? *words : ordered_json(nullptr);
    result["error"] = words ? ordered_json(nullptr) : ordered_json(words.error());
    result["executionId"] = execution_id;
    result["executionTime"] = elapsed;
    // After a failure this holds the steps finished before it: none when the insert failed, both
    // when the final update did.
    result["stepResults"] = run.step_results;
    // Copied after the closing entry was added, so the reply includes it.
    result["logs"] = run.logs;
    return result;
}

// Built on the first call and kept until the program ends, so the reference may be held.
const commands::RecordTable<RecipeExecutionRequest>& recipe_execution_request_table() {
    using commands::field;
    using P = commands::Presence;
    static const commands::RecordTable<RecipeExecutionRequest> table{
        "RecipeExecutionRequest",
        {
            field("recipeId", &RecipeExecutionRequest::recipeId, P::Required),
            field("input", &RecipeExecutionRequest::input, P::Required),
            field("executionId", &RecipeExecutionRequest::executionId, P::NoValue),
            field("metadata", &RecipeExecutionRequest::metadata, P::NoValue),
        },
        4, false};
    return table;
}

// The required fields are asked of each list element, although the runner itself uses only
// fileName and duration.
const commands::RecordTable<AudioLocation>& audio_location_table() {
    using commands::field;
    using P = commands::Presence;
    static const commands::RecordTable<AudioLocation> table{
        "AudioLocation",
        {
            field("filePath", &AudioLocation::filePath, P::Required),
            field("fileName", &AudioLocation::fileName, P::Required),
            field("fileSize", &AudioLocation::fileSize, P::Required),
            field("format", &AudioLocation::format, P::Required),
            field("duration", &AudioLocation::duration, P::NoValue),
            field("checksum", &AudioLocation::checksum, P::NoValue),
            field("metadata", &AudioLocation::metadata, P::NoValue),
            field("createdAt", &AudioLocation::createdAt, P::Required),
        },
        8, false};
    return table;
}
}  // namespace pipeline
