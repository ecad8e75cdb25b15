/*
 * Turns a transcript row of the store into the JSON record sent to the service. One column table
 * drives both the query and the row reader, so a row must be read with the query built here. The
 * builder then applies shared rules for blank text and unparsable JSON, maps the stored status to
 * one the record may carry, and adds metadata with a progress estimate for transcripts still under
 * way. Stable ids are hashed from a prefix and key, so the same key gives the same id in each
 * push.
 */
#include "online/sync_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <variant>
#include <vector>

#include "platform/siphash.hpp"
#include "platform/text.hpp"
#include "platform/text_cuts.hpp"
#include "store/db.hpp"

namespace online {
namespace {
using platform::json;
using Row = ZevuzoreduZyncRow;

// ---- reading ----

using Member = std::variant<std::string Row::*, std::optional<std::string> Row::*, std::optional<double> Row::*,
                            std::optional<std::int32_t> Row::*>;
// Pairs a column name with the row field it fills. The field's type selects how the cell is read,
// so a new column needs a field, an entry in the table and a larger array size, with no change to
// the reader.
struct Column {
    const char* name;
    Member member;
};

// The query's columns in select order; the row is read in this order.
const std::array<Column, 33> kColumns = {{
    {"id", &Row::id},
    {"filename", &Row::filename},
    {"status", &Row::status},
    {"created_at", &Row::created_at},
    {"completed_at", &Row::completed_at},
    {"duration", &Row::duration},
    {"word_count_initial", &Row::word_count_initial},
    {"word_count_final", &Row::word_count_final},
    {"case_title", &Row::case_title},
    {"reviewer_status", &Row::reviewer_status},
    {"progress_percent", &Row::progress_percent},
    {"source_file_path", &Row::source_file_path},
    {"file_url", &Row::file_url},
    {"usage_events", &Row::usage_events},
    {"total_ai_cost_usd", &Row::total_ai_cost_usd},
    {"total_input_tokens", &Row::total_input_tokens},
    {"total_output_tokens", &Row::total_output_tokens},
    {"last_ai_usage_at", &Row::last_ai_usage_at},
    {"total_asr_cost_usd", &Row::total_asr_cost_usd},
    {"total_llm_cost_usd", &Row::total_llm_cost_usd},
    {"cost_by_stage_json", &Row::cost_by_stage_json},
    {"raw_json", &Row::raw_json},
    {"rendered_text", &Row::rendered_text},
    {"llm_text", &Row::llm_text},
    {"llm_scrubbed", &Row::llm_scrubbed},
    {"full_text", &Row::full_text},
    {"paragraphs_json", &Row::paragraphs_json},
    {"case_metadata", &Row::case_metadata},
    {"scheduled_start_at", &Row::scheduled_start_at},
    {"channel_files", &Row::channel_files},
    {"channel_config", &Row::channel_config},
    {"step_results", &Row::step_results},
    {"chunk_progress", &Row::chunk_progress},
}};

// ---- the rules on optional text ----

std::string ascii_upper(std::string_view text) {
    // Changes a to z only, independent of locale; bytes of non-ASCII text pass through as they
    // are.
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// NULL, empty and white-space-only text all count as not set.
bool is_set(const std::optional<std::string>& text) {
    return text && !platform::trim_white_space(*text).empty();
}

// The column's JSON value when it is set and parses; `trim` reads the text without its white space.
std::optional<json> parsed(const std::optional<std::string>& text, bool trim = true) {
    // Blank and unparsable text both give none. The text `null` does parse, and gives a JSON null,
    // which callers treat as a value.
    if (!is_set(text)) return std::nullopt;
    auto value = platform::parse_json(trim ? platform::trim_white_space(*text) : std::string_view(*text));
    if (!value) return std::nullopt;
    return std::move(*value);
}

json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Set text keeps its surrounding white space; trimming only decides whether it is set.
json text_or_null(const std::optional<std::string>& text) { return is_set(text) ? json(*text) : json(nullptr); }

// ---- status ----

constexpr std::array<std::string_view, 12> kLifecycleStatuses = {
    "ERROR",     "FAILED",      "PENDING",       "COMPLETED",      "CANCELLED",      "PROCESSING",
    "AUDIO_ONLY", "TRANSCRIBED", "HUMAN_EDITING", "EDIT_COMPLETED", "LLM_PROCESSING", "CONVERTING_AUDIO",
};

// Ignores ASCII case: "error" is sent as FAILED and "transcribed" as HUMAN_EDITING. Whatever the
// map lacks, such as a step name, AUDIO_ONLY or an empty status, is sent as PROCESSING.
std::string normalised_status(std::string_view status) {
    struct Mapping { std::string_view stored, sent; };
    static constexpr Mapping kMap[] = {
        {"ERROR", "FAILED"},         {"FAILED", "FAILED"},
        {"PENDING", "PENDING"},      {"COMPLETED", "COMPLETED"},
        {"CANCELLED", "CANCELLED"},  {"TRANSCRIBED", "HUMAN_EDITING"},
        {"HUMAN_EDITING", "HUMAN_EDITING"}, {"EDIT_COMPLETED", "EDIT_COMPLETED"},
    };
    const std::string upper = ascii_upper(status);
    for (const auto& m : kMap)
        if (upper == m.stored) return std::string(m.sent);
    return "PROCESSING";
}

// Statuses of a transcript that has ended: its metadata carries no progress summary.
bool has_ended(std::string_view status) {
    // TRANSCRIBED and HUMAN_EDITING are not listed, so such transcripts still carry the summary.
    static constexpr std::string_view kEnded[] = {"ERROR", "FAILED", "COMPLETED", "CANCELLED", "EDIT_COMPLETED"};
    const std::string upper = ascii_upper(status);
    return std::ranges::find(kEnded, upper) != std::end(kEnded);
}

// ---- the pipeline summary ----

using Stage = std::vector<std::string_view>;
// A stage's position is its number, and each weighs one fifth of the percentage. Adding or
// removing a stage means changing the divisor 5.0 in `pipeline_summary` as well.
const std::array<Stage, 5> kStages = {{
    {"multi-trm-channel-chunker", "chunk-manifest-to-channel-split-adapter", "channel-volume-analysis",
     "channel-split-to-audio-location-adapter", "audio-activity-scanner", "activity-to-audio-location-adapter"},
    {"whisperx-transcription-chunked", "whisperx-transcription"},
    {"speaker-summary", "channel-based-speaker-assignment"},
    {"australian-spelling", "court-formatting"},
    {"save-transcript"},
}};

// Stage of a current step: exact comparison with stages 1 to 4; anything else is stage 0.
size_t stage_of(std::string_view step) {
    // Stage 0 is also the fallback, so it needs no search.
    for (size_t s = 1; s < kStages.size(); ++s)
        if (std::ranges::find(kStages[s], step) != kStages[s].end()) return s;
    return 0;
}

// Collects trimmed step ids in stored order, repeats included. Missing, blank or unparsable
// results give an empty list.
std::vector<std::string> completed_step_ids(const std::optional<std::string>& step_results) {
    std::vector<std::string> ids;
    auto steps = parsed(step_results);
    if (!steps || !steps->is_array()) return ids;
    for (const json& step : *steps) {
        if (!step.is_object()) continue;
        auto id = step.find("stepId");
        auto success = step.find("success");
        // Success must be the JSON value true; 1 or "true" does not count.
        if (id == step.end() || !id->is_string() || success == step.end() || *success != json(true)) continue;
        std::string trimmed(platform::trim_white_space(id->get_ref<const std::string&>()));
        if (!trimmed.empty()) ids.push_back(std::move(trimmed));
    }
    return ids;
}

// A total of 0 means there is no chunk information, and the summary then leaves the chunk members
// out.
struct ChunkCounts {
    std::int64_t done = 0, total = 0;
};

ChunkCounts chunk_counts(const std::optional<std::string>& chunk_progress) {
    auto chunks = parsed(chunk_progress);
    if (!chunks || !chunks->is_array() || chunks->empty() || chunks->size() > 2147483647u) return {};
    ChunkCounts counts{0, static_cast<std::int64_t>(chunks->size())};
    for (const json& chunk : *chunks) {
        // An entry that is no object still counts in the total: four entries, two of them
        // completed and one a bare number, give 2 of 4.
        if (!chunk.is_object()) continue;
        auto status = chunk.find("status");
        if (status != chunk.end() && status->is_string() && ascii_upper(status->get_ref<const std::string&>()) == "COMPLETED")
            ++counts.done;
    }
    return counts;
}

// Estimates progress as the finished stages before the current one plus a fraction of the current
// stage, over five stages. The current step comes from the row's status, the finished ones from
// its step results.
json pipeline_summary(const Row& row) {
    const std::vector<std::string> completed_list = completed_step_ids(row.step_results);
    // The set answers lookups by `string_view` without building strings; the list keeps order and
    // repeats for the output.
    const std::set<std::string, std::less<>> completed(completed_list.begin(), completed_list.end());
    const ChunkCounts chunks = chunk_counts(row.chunk_progress);

    // `is_recipe_step_status` accepts an empty status, so emptiness is ruled out here.
    const bool has_step = !row.status.empty() && is_recipe_step_status(row.status);
    const std::string_view step = has_step ? std::string_view(row.status) : std::string_view();
    const size_t stage = has_step ? stage_of(step) : 0;

    auto done_in = [&](const Stage& ids) {
        return static_cast<size_t>(std::ranges::count_if(ids, [&](std::string_view id) { return completed.contains(id); }));
    };
    // Counts the leading stages whose steps are all completed and stops at the first gap.
    size_t prefix = 0;
    while (prefix < kStages.size() && done_in(kStages[prefix]) == kStages[prefix].size()) ++prefix;
    // Taking the smaller value means a late step earns no credit for unfinished stages before it:
    // a stage 3 step with only stage 0 complete has base 1.
    const double base = static_cast<double>(std::min(stage, prefix));

    const Stage& ids = kStages[stage];
    const double n = static_cast<double>(ids.size());
    const double d = static_cast<double>(done_in(ids));
    double fraction;
    // Chunk counts are finer than step counts here. The ratio stays between 0.05 and 0.98 until
    // both steps of the stage are completed.
    if ((step == "whisperx-transcription" || step == "whisperx-transcription-chunked") && chunks.total > 0) {
        fraction = d < n ? std::clamp(static_cast<double>(chunks.done) / static_cast<double>(chunks.total), 0.05, 0.98)
                         : 1.0;
    } else {
        fraction = d / n;
        if (has_step && std::ranges::find(ids, step) != ids.end() && !completed.contains(step))
            fraction = std::min((d + 0.15) / n, 0.98);
    }
    // With stage 0 complete and transcription at 30 of 100 chunks, (0.3 + 1) / 5 * 100 gives 26.
    const double raw = std::round((std::min(fraction, 0.99) + base) / 5.0 * 100.0);
    // Rounding can reach 100: a completed last stage gives (0.99 + 4) / 5 * 100 = 99.8. The cap
    // keeps 100 from being reported while the transcript has not ended.
    const std::int64_t percent = !(raw > 0) ? 0 : raw > 99 ? 99 : static_cast<std::int64_t>(raw);

    json summary = {{"completedStepIds", completed_list}, {"percent", percent}, {"stepId", std::string(step)}};
    if (chunks.total > 0) {
        summary["chunkDone"] = chunks.done;
        summary["chunkTotal"] = chunks.total;
    }
    return summary;
}

std::optional<json> metadata(const Row& row) {
    json value = parsed(row.case_metadata).value_or(json::object());
    // Additions overwrite stored members of the same name. Metadata that is an array or a plain
    // value is passed on without them.
    if (value.is_object()) {
        if (row.duration) value["durationSec"] = number_or_null(*row.duration);
        if (is_set(row.full_text)) value["fullTextPreview"] = platform::first_scalars(*row.full_text, 500);
        if (!has_ended(row.status)) value["pipeline"] = pipeline_summary(row);
    }
    // An ended transcript with no stored metadata, duration or text leaves an empty object, and
    // the member is then omitted.
    if (value.is_null() || (value.is_object() && value.empty())) return std::nullopt;
    return value;
}
}  // namespace

// Built from the column table on the first call and kept, so the returned reference stays valid.
const std::string& sync_rows_query() {
    static const std::string query = [] {
        std::string list;
        for (const auto& c : kColumns) list += (list.empty() ? "" : ", ") + std::string(c.name);
        return "SELECT " + list + " FROM simple_zevuzoreduz ORDER BY created_at DESC";
    }();
    return query;
}

// Reads cells by position, so the row must come from `sync_rows_query`. The first cell that cannot
// be read fails the whole row.
Result<ZevuzoreduZyncRow> read_sync_row(const store::Statement& row) {
    ZevuzoreduZyncRow r;
    for (size_t pos = 0; pos < kColumns.size(); ++pos) {
        TRY_STATUS(std::visit(
            [&](auto member) -> Status {
                using Value = std::remove_reference_t<decltype(r.*member)>;
                // `TRY` leaves only the lambda here; the `TRY_STATUS` around the visit passes the
                // error on to the caller.
                r.*member = TRY(row.get<Value>(static_cast<int>(pos)));
                return {};
            },
            kColumns[pos].member));
    }
    return r;
}

json build_transcript_sync_json(std::string_view project_id, const ZevuzoreduZyncRow& row,
                                std::string_view source_file_id) {
    // These members are always present, with null for a text that is not set; those added further
    // down are left out instead. A title of "  Hearing 2 " gives the name "Hearing 2", while
    // `caseTitle` keeps the spaces.
    json record = {
        {"createdAt", row.created_at},
        {"id", row.id},
        {"llmScrubbed", text_or_null(row.llm_scrubbed)},
        {"llmText", text_or_null(row.llm_text)},
        {"name", is_set(row.case_title) ? std::string(platform::trim_white_space(*row.case_title)) : row.filename},
        {"projectId", std::string(project_id)},
        {"renderedText", text_or_null(row.rendered_text)},
        {"sourceFileId", std::string(source_file_id)},
        {"status", normalised_status(row.status)},
        {"updatedAt", is_set(row.completed_at) ? *row.completed_at : row.created_at},
        {"version", 1},
    };
    auto put_text = [&](const char* key, const std::optional<std::string>& text) {
        if (is_set(text)) record[key] = *text;
    };
    auto put_json = [&](const char* key, std::optional<json> value) {
        // Tests whether there is a value, not what it is, so a stored JSON null is still written.
        if (value) record[key] = std::move(*value);
    };
    auto put_number = [&](const char* key, const std::optional<double>& v) {
        if (v) record[key] = number_or_null(*v);
    };
    auto put_int = [&](const char* key, const std::optional<std::int32_t>& v) {
        if (v) record[key] = *v;
    };
    put_text("caseTitle", row.case_title);
    put_json("channelConfig", parsed(row.channel_config));
    put_json("channelFiles", parsed(row.channel_files));
    // The one column parsed without trimming first.
    put_json("costByStageJson", parsed(row.cost_by_stage_json, false));
    put_json("currentWordsJson", parsed(row.raw_json));
    put_text("lastAiUsageAt", row.last_ai_usage_at);
    put_json("metadata", metadata(row));
    put_json("notesJson", parsed(row.paragraphs_json));
    put_number("progressPercent", row.progress_percent);
    put_text("reviewerStatus", row.reviewer_status);
    put_text("scheduledStartAt", row.scheduled_start_at);
    put_number("totalAiCostUsd", row.total_ai_cost_usd);
    put_number("totalAsrCostUsd", row.total_asr_cost_usd);
    put_int("totalInputTokens", row.total_input_tokens);
    put_number("totalLlmCostUsd", row.total_llm_cost_usd);
    put_int("totalOutputTokens", row.total_output_tokens);
    put_int("wordCountFinal", row.word_count_final);
    put_int("wordCountInitial", row.word_count_initial);
    return record;
}

// Whatever is not a lifecycle status counts as a step, the empty text included: "completed" gives
// false, "speaker-summary" true.
bool is_recipe_step_status(std::string_view status) {
    if (status.empty()) return true;
    return std::ranges::find(kLifecycleStatuses, ascii_upper(status)) == kLifecycleStatuses.end();
}

std::string stable_sync_id(std::string_view prefix, std::string_view key) {
    std::string bytes(key);
    // The closing byte is part of what is hashed; leaving it out would change the ids, and they
    // would no longer match those sent before.
    bytes.push_back('\xFF');
    return std::string(prefix) + "_" + std::to_string(platform::siphash13_zero_key(bytes));
}
}  // namespace online
