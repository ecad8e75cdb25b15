/*
 * Turns a stored transcript row and its audio chunks into the payload a package carries. The row's
 * JSON text columns are parsed separately, and one that does not parse leaves its member empty or
 * unset instead of failing the build. Step results are compacted before the recipe execution is
 * built, because both carry the same compacted steps. The recipe members are filled only when the
 * timing events hold a provenance value.
 */
#include "package/payload_builder.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "analysis/peaks_cache.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"

namespace tavik_document {
namespace {
// Array rule: the whole text is one JSON array; its elements.
std::optional<std::vector<json>> array_column(const std::optional<std::string>& text) {
    // None and an empty array stay distinct: "[]" gives a present, empty vector, while missing
    // text, broken JSON or an object gives none. Callers decide whether none becomes an empty
    // list.
    if (!text) return std::nullopt;
    auto parsed = platform::parse_json(*text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    return parsed->get<std::vector<json>>();
}

// Value rule: the whole text is one JSON value. The JSON text null counts as no value, as the
// payload writes both alike.
std::optional<json> value_column(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto parsed = platform::parse_json(*text);
    if (!parsed || parsed->is_null()) return std::nullopt;
    return std::move(*parsed);
}

std::vector<json> compact_steps(const std::vector<json>& steps) {
    std::vector<json> out;
    out.reserve(steps.size());
    for (const auto& s : steps) out.push_back(compact_step_for_tavik_package(s));
    return out;
}

// The value of the last "recipe.provenance" timing event; one without a value clears it.
std::optional<json> recipe_provenance(const std::optional<std::string>& timing_events) {
    std::optional<json> provenance;
    for (const auto& event : array_column(timing_events).value_or(std::vector<json>{})) {
        if (!event.is_object()) continue;
        auto kind = event.find("kind");
        if (kind == event.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "recipe.provenance")
            continue;
        auto value = event.find("value");
        // Assigned on each match, so a later event overrides an earlier one even when it only
        // clears it. A value of JSON null still counts as present, and recipe_execution then falls
        // back to "unknown" for the recipe's id and name.
        provenance = value == event.end() ? std::nullopt : std::optional<json>(*value);
    }
    return provenance;
}

// The member's text when it is a string.
std::optional<std::string> text_member(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A step's executionTime as a signed 64-bit integer; nothing for other numbers and values.
std::optional<std::int64_t> execution_time(const json& step) {
    if (!step.is_object()) return std::nullopt;
    auto it = step.find("executionTime");
    if (it == step.end() || !it->is_number_integer()) return std::nullopt;
    // Non-negative integers are parsed as unsigned, and one above the signed maximum would turn
    // negative in the conversion below. 1500 passes, 9223372036854775808 gives nothing, and 1500.0
    // was already turned away as a floating-point number.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return it->get<std::int64_t>();
}

// The sum of the steps' execution times, held at the bounds of 64 bits instead of overflowing.
std::int64_t total_execution_ms(const std::vector<json>& steps) {
    std::int64_t total = 0;
    for (const auto& s : steps) {
        auto ms = execution_time(s);
        if (!ms) continue;
        // The builtin stores the wrapped sum in `total` even when it reports overflow, so the
        // bound has to be written over it. With total at the maximum minus 1, adding 5 gives the
        // maximum. The sign of the added value tells which bound was passed, as only operands of
        // the same sign can overflow.
        if (__builtin_add_overflow(total, *ms, &total))
            total = *ms > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return total;
}

// `steps` are expected to be compacted already; they are copied in as given. Missing text members
// of the provenance get fallbacks, whereas the completion time and total are left out when there
// is nothing to report.
json recipe_execution(const json& provenance, const store::Transcript& row, const std::vector<json>& steps) {
    json out = json::object();
    std::string recipe_id = text_member(provenance, "executedRecipeId").value_or("unknown");
    // The name falls back to the id, so it is set before the id is moved away on the next line. A
    // provenance with only executedRecipeId "r1" gives "r1" for both.
    out["recipeName"] = text_member(provenance, "executedRecipeName").value_or(recipe_id);
    out["recipeId"] = std::move(recipe_id);
    out["executionId"] = row.id;
    out["startedAt"] = text_member(provenance, "startedAt").value_or("");
    out["provenance"] = provenance;
    out["steps"] = steps;
    if (row.completed_at) out["completedAt"] = *row.completed_at;
    // Steps without usable times add nothing, so a sum of zero means no known duration and the
    // member is omitted.
    if (std::int64_t total = total_execution_ms(steps); total > 0) out["totalExecutionTimeMs"] = total;
    return out;
}

// A metadata member kept, under the name `as` when it is shortened.
struct MetaKey {
    // Not explicit, because the table's nested braces such as {"reason"} rely on implicit
    // conversion. The views do not own their text: keys must outlive the table, as string literals
    // do.
    MetaKey(std::string_view k, std::string_view a = {}) : key(k), as(a) {}
    std::string_view key, as;
};
struct StepMetaKeys {
    std::string_view step_id;
    std::vector<MetaKey> keys;
};

// The metadata members kept for each step id; anything a row does not list is dropped from the
// package. A member that readers of the package need must be added here.
const std::vector<StepMetaKeys>& meta_keys_by_step() {
    static const std::vector<StepMetaKeys> table = {
        {"word-timing-qa",
         {{"timingQaScore"}, {"timingQaIssueCount"}, {"timingQaHighCount"}, {"timingQaSpanCount"}, {"timingQaSkipped"}}},
        {"forced-word-alignment",
         {{"forcedAlignSpansAttempted"}, {"forcedAlignSpansFixed"}, {"proportionalSpansFixed"}, {"forcedAlignSkipped"}}},
        {"channel-volume-analysis", {{"rmsMode"}, {"channelCount"}, {"activeChannelCount"}, {"activeChannels"}}},
        {"transcript-sanity-check",
         {{"sanityCheckScore"},
          {"sanityCheckIssueCount"},
          {"sanityCheckHighCount"},
          {"sanityCheckPassed"},
          {"sanityCheckSkipped"}}},
        {"multi-trm-channel-chunker", {{"splitStrategy"}, {"trmCount"}, {"concatCompatible"}, {"singleTrackGeneric"}}},
        {"channel-based-speaker-assignment",
         {{"speakerStrategy"},
          {"speakerDistribution"},
          {"activeChannelCount"},
          {"distinctDiarizationSpeakers"},
          {"diarizationLabelsPreserved"},
          {"skipped"},
          {"reason"}}},
        {"transcript-segment-cleanup",
         {{"segmentCleanupRemovedBreakTokens", "removedBreakTokens"},
          {"segmentCleanupMergedBoundaries", "mergedBoundaries"},
          {"segmentCleanupAddedBoundaries", "addedBoundaries"},
          {"segmentCleanupInputWordCount", "inputWordCount"},
          {"segmentCleanupOutputWordCount", "outputWordCount"}}},
    };
    return table;
}

// A row replaces the fallback and does not add to it: a listed step keeps "skipped" and "reason"
// only when its own row names them, as "channel-based-speaker-assignment" does. The returned
// reference stays valid because both lists are static.
const std::vector<MetaKey>& meta_keys_for(std::string_view step_id) {
    static const std::vector<MetaKey> other = {{"skipped"}, {"reason"}};
    for (const auto& row : meta_keys_by_step())
        if (row.step_id == step_id) return row.keys;
    return other;
}
}  // namespace

// A missing member leaves `compact` untouched, while one that holds null is copied as null. With
// `as` given, {"segmentCleanupMergedBoundaries": 3} becomes {"mergedBoundaries": 3}.
void copy_meta_field(json& compact, const json& metadata, std::string_view key, std::string_view as) {
    if (!metadata.is_object()) return;
    auto it = metadata.find(key);
    if (it == metadata.end()) return;
    compact[std::string(as.empty() ? key : as)] = *it;
}

// Expects a step with its original metadata names. A second pass over a compacted
// "transcript-segment-cleanup" step would look for the long names, find none and drop the
// shortened ones. A step that is not an object is returned as it is.
json compact_step_for_tavik_package(const json& step) {
    if (!step.is_object()) return step;
    std::string step_id = text_member(step, "stepId").value_or("");
    json metadata = json::object();
    if (auto it = step.find("metadata"); it != step.end() && it->is_object())
        for (const auto& k : meta_keys_for(step_id)) copy_meta_field(metadata, *it, k.key, k.as);
    json out = step;
    // Erased in every case, so metadata that is not an object goes too; the member comes back only
    // when something was kept.
    out.erase("metadata");
    if (!metadata.empty()) out["metadata"] = std::move(metadata);
    return out;
}

Result<TavikPackageTranscriptPayload> build_transcript_payload(const store::Transcript& row,
                                                               const std::vector<store::AudioChunkRow>& chunks,
                                                               const std::string& audio_path) {
    return build_transcript_payload(row, chunks, audio_path, [] { return std::chrono::system_clock::now(); });
}

// The clock is passed in so a caller can fix the time stamped on the payload; it is read once, at
// the end.
Result<TavikPackageTranscriptPayload> build_transcript_payload(const store::Transcript& row,
                                                               const std::vector<store::AudioChunkRow>& chunks,
                                                               const std::string& audio_path, const Clock& now) {
    TavikPackageTranscriptPayload p;
    p.version = 2;
    p.audioPath = audio_path;
    p.words = array_column(row.raw_json).value_or(std::vector<json>{});
    p.paragraphs = array_column(row.paragraphs_json).value_or(std::vector<json>{});
    p.caseMetadata = value_column(row.case_metadata);
    // Free text that is not JSON is kept verbatim in caseDetails instead of being lost. {"court":
    // "A"} goes to caseMetadata, "Call back Monday" to caseDetails and blank text to neither. Text
    // such as 2024 is valid JSON and so lands in caseMetadata as a number.
    if (row.case_metadata && !p.caseMetadata && !platform::trim_white_space(*row.case_metadata).empty())
        p.caseDetails = row.case_metadata;
    // Trimming only decides whether there is a title; the stored text keeps its outer spaces.
    if (row.case_title && !platform::trim_white_space(*row.case_title).empty()) p.caseTitle = row.case_title;
    p.scheduledStartAt = row.scheduled_start_at;
    p.duration = row.duration;
    p.selectionHistory = array_column(row.selection_history_json);
    p.checkpoints = array_column(row.checkpoints_json);
    auto steps = array_column(row.step_results);
    // Without a readable step column stepResults stays unset, while the recipe execution below
    // gets an empty list of steps.
    if (steps) p.stepResults = compact_steps(*steps);
    p.channelFiles = value_column(row.channel_files);
    p.channelConfig = value_column(row.channel_config);
    p.activityAnalysis = value_column(row.activity_analysis);
    p.notesJson = value_column(row.notes_json);
    p.overtalkRegions = value_column(row.overtalk_regions);
    p.editHistory = value_column(row.edit_history_json);
    // An empty object or any other kind of value counts as no peaks and leaves the member unset.
    if (auto peaks = value_column(row.channel_peaks_json); peaks && peaks->is_object() && !peaks->empty())
        p.channelPeaks = std::move(*peaks);

    // A failed lookup is no peaks: the package is written without them.
    if (auto cached = analysis::get_waveform_peaks(row.id); cached && *cached) p.waveformPeaks = std::move(**cached);

    if (auto provenance = recipe_provenance(row.timing_events_json)) {
        json execution = recipe_execution(*provenance, row, p.stepResults.value_or(std::vector<json>{}));
        // Read before `execution` is moved into the payload. The conversion to string cannot fail,
        // since recipe_execution sets recipeId to text in every case.
        p.recipeId = execution["recipeId"].get<std::string>();
        p.recipeExecution = std::move(execution);
    }
    p.status = row.status;
    p.reviewerStatus = row.reviewer_status;
    p.progressPercent = row.progress_percent;

    // Created even for no chunks, so the payload then holds an empty list rather than no list.
    p.audioChunks.emplace();
    p.audioChunks->reserve(chunks.size());
    for (const auto& c : chunks)
        p.audioChunks->push_back({c.channelIndex, c.chunkIndex, c.filePath, c.globalStartSec, c.globalEndSec,
                                  c.durationSec, c.sourceFile});

    // The time this payload was built, not a time taken from the row.
    p.updatedAt = platform::rfc3339_utc(now());
    return p;
}
}  // namespace tavik_document
