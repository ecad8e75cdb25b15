/*
 * Carries transcripts from rows of simple_zevuzoreduz into Transcript structs and on to JSON, all
 * steered by one table, kFields. Column lists and row readers walk that table in the same order,
 * which is what lands each value in its member. A statement built from transcript_select_list must
 * therefore be read with transcript_from_row, and one built from transcript_group_columns with
 * transcript_group_from_row and the same group. Full rows go by pos, while groups and JSON go by
 * the table's own order. The two loaders at the end open a database, ensure the table and read
 * full rows.
 */
#include "store/transcript.hpp"

#include <array>
#include <cmath>
#include <variant>

#include "store/schema.hpp"

namespace store {
namespace {
using Text = std::string Transcript::*;
using OptText = std::optional<std::string> Transcript::*;
using OptNumber = std::optional<double> Transcript::*;
using OptInt = std::optional<std::int32_t> Transcript::*;

// Ties one Transcript member to its JSON key and its column. Place in the table and pos are
// independent: openedFromPath follows sourceFilePath in the JSON, yet is result column 49.
struct Field {
    const char* key;     // JSON key, in the record's order
    const char* column;  // column of simple_zevuzoreduz
    int pos;             // result column in the full-row statement
    // The alternative held here decides at compile time which type is read from the row and how it
    // is turned into JSON.
    std::variant<Text, OptText, OptNumber, OptInt> member;
    FieldGroup group = FieldGroup::None;  // heavy ones are left out of the editor load
};
constexpr FieldGroup kHeavy = FieldGroup::Heavy;
constexpr FieldGroup kReview = FieldGroup::Review;

// The pos values must cover 0 to 51 once each. A duplicate would leave another slot of
// fields_by_position null, and its users dereference every slot. A new field takes pos 52, and the
// size 52 has to grow here and in both places in fields_by_position.
const std::array<Field, 52> kFields = {{
    {"id", "id", 0, &Transcript::id},
    {"filename", "filename", 1, &Transcript::filename},
    {"status", "status", 2, &Transcript::status},
    {"createdAt", "created_at", 3, &Transcript::created_at},
    {"completedAt", "completed_at", 4, &Transcript::completed_at},
    {"errorMessage", "error_message", 5, &Transcript::error_message},
    {"replicateId", "replicate_id", 6, &Transcript::replicate_id},
    {"duration", "duration", 7, &Transcript::duration},
    {"fullText", "full_text", 8, &Transcript::full_text},
    {"rawJson", "raw_json", 9, &Transcript::raw_json},
    {"renderedText", "rendered_text", 10, &Transcript::rendered_text},
    {"formattedText", "formatted_text", 11, &Transcript::formatted_text},
    {"llmText", "llm_text", 12, &Transcript::llm_text},
    {"llmScrubbed", "llm_scrubbed", 13, &Transcript::llm_scrubbed},
    {"fileUrl", "file_url", 14, &Transcript::file_url},
    {"sourceFilePath", "source_file_path", 15, &Transcript::source_file_path},
    {"openedFromPath", "opened_from_path", 49, &Transcript::opened_from_path},
    {"tavikDocumentPath", "tavik_document_path", 50, &Transcript::tavik_document_path},
    {"convStartedAt", "conv_started_at", 16, &Transcript::conv_started_at},
    {"llmStartedAt", "llm_started_at", 17, &Transcript::llm_started_at},
    {"caseMetadata", "case_metadata", 18, &Transcript::case_metadata},
    {"wordCountInitial", "word_count_initial", 19, &Transcript::word_count_initial},
    {"wordCountFinal", "word_count_final", 20, &Transcript::word_count_final},
    {"matchPercent", "match_percent", 21, &Transcript::match_percent},
    {"compareText", "compare_text", 22, &Transcript::compare_text},
    {"stepResults", "step_results", 23, &Transcript::step_results},
    {"audioAnalysis", "audio_analysis", 24, &Transcript::audio_analysis},
    {"channelFiles", "channel_files", 25, &Transcript::channel_files},
    {"channelConfig", "channel_config", 26, &Transcript::channel_config},
    {"activityAnalysis", "activity_analysis", 27, &Transcript::activity_analysis},
    {"paragraphsJson", "paragraphs_json", 28, &Transcript::paragraphs_json},
    {"caseTitle", "case_title", 29, &Transcript::case_title, kReview},
    {"scheduledStartAt", "scheduled_start_at", 30, &Transcript::scheduled_start_at, kReview},
    {"reviewerStatus", "reviewer_status", 31, &Transcript::reviewer_status, kReview},
    {"progressPercent", "progress_percent", 32, &Transcript::progress_percent, kReview},
    {"notesJson", "notes_json", 33, &Transcript::notes_json, kReview},
    {"selectionHistoryJson", "selection_history_json", 34, &Transcript::selection_history_json, kReview},
    {"checkpointsJson", "checkpoints_json", 35, &Transcript::checkpoints_json, kReview},
    {"editHistoryJson", "edit_history_json", 51, &Transcript::edit_history_json, kReview},
    {"channelPeaksJson", "channel_peaks_json", 36, &Transcript::channel_peaks_json, kHeavy},
    {"chunkProgress", "chunk_progress", 37, &Transcript::chunk_progress},
    {"channelVolumeData", "channel_volume_data", 38, &Transcript::channel_volume_data, kHeavy},
    {"overtalkRegions", "overtalk_regions", 39, &Transcript::overtalk_regions, kHeavy},
    {"usageEvents", "usage_events", 40, &Transcript::usage_events, kHeavy},
    {"totalAiCostUsd", "total_ai_cost_usd", 41, &Transcript::total_ai_cost_usd},
    {"totalInputTokens", "total_input_tokens", 42, &Transcript::total_input_tokens},
    {"totalOutputTokens", "total_output_tokens", 43, &Transcript::total_output_tokens},
    {"lastAiUsageAt", "last_ai_usage_at", 44, &Transcript::last_ai_usage_at},
    {"timingEventsJson", "timing_events_json", 45, &Transcript::timing_events_json, kHeavy},
    {"totalAsrCostUsd", "total_asr_cost_usd", 46, &Transcript::total_asr_cost_usd},
    {"totalLlmCostUsd", "total_llm_cost_usd", 47, &Transcript::total_llm_cost_usd},
    {"costByStageJson", "cost_by_stage_json", 48, &Transcript::cost_by_stage_json},
}};

// Fields in result-column order, so reads run over positions 0..51 ascending.
const std::array<const Field*, 52>& fields_by_position() {
    // Built once, on the first call. The pointers stay valid because kFields lives as long as the
    // program.
    static const auto by_pos = [] {
        std::array<const Field*, 52> out{};
        for (const auto& f : kFields) out[f.pos] = &f;
        return out;
    }();
    return by_pos;
}

std::string build_select_list(bool heavy_as_null) {
    std::string list;
    for (const Field* f : fields_by_position()) {
        if (!list.empty()) list += ", ";
        // A heavy column becomes the literal NULL rather than being left out, so later columns
        // keep their positions and transcript_from_row can read either list.
        list += heavy_as_null && f->group == kHeavy ? "NULL" : f->column;
    }
    return list;
}

// The group's columns in record order, comma separated.
std::string build_group_list(FieldGroup group) {
    std::string list;
    for (const auto& f : kFields) {
        if (f.group != group) continue;
        if (!list.empty()) list += ", ";
        list += f.column;
    }
    return list;
}

// pos is passed separately from f because a group statement numbers its columns from 0, while
// f.pos holds only for the full row.
Status read_field(const Statement& row, int pos, const Field& f, Transcript& t) {
    return std::visit(
        [&](auto member) -> Status {
            using Value = std::remove_reference_t<decltype(t.*member)>;
            // A failed read returns from the lambda, and std::visit hands that error on as the
            // function's result.
            t.*member = TRY(row.get<Value>(pos));
            return {};
        },
        f.member);
}

// Gives null for an empty optional, and also for NaN or an infinity, which JSON cannot express.
// The constexpr test keeps isfinite from being compiled for strings.
template <class T>
platform::ordered_json value_json(std::optional<T>&& v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(*v)) return nullptr;
    }
    return platform::ordered_json(std::move(*v));
}
}  // namespace

// Takes the transcript by value so that its strings can be moved into the JSON instead of copied.
// Without a group all 52 fields are written; FieldGroup::None does not mean "all" but selects the
// 39 fields that belong to neither Heavy nor Review.
platform::ordered_json transcript_to_json(Transcript t, std::optional<FieldGroup> only) {
    platform::ordered_json out = platform::ordered_json::object();
    for (const auto& f : kFields) {
        if (only && f.group != *only) continue;
        std::visit(
            [&](auto member) {
                // This only binds a reference; the value moves in the branches below. Plain
                // strings are assigned directly because value_json accepts optionals only.
                auto&& v = std::move(t.*member);
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, std::string>) out[f.key] = std::move(v);
                else out[f.key] = value_json(std::move(v));
            },
            f.member);
    }
    return out;
}

// Both lists are built on the first call and kept, so the returned reference stays valid for the
// rest of the program.
const std::string& transcript_select_list(bool heavy_as_null) {
    static const std::string full = build_select_list(false);
    static const std::string light = build_select_list(true);
    return heavy_as_null ? light : full;
}

// The statement must already stand on a row. The first column that fails to read ends the call
// with its error, and no partly filled transcript is returned.
Result<Transcript> transcript_from_row(const Statement& row) {
    Transcript t;
    for (const Field* f : fields_by_position()) TRY_STATUS(read_field(row, f->pos, *f, t));
    return t;
}

// Meant for Heavy or Review: any value other than Heavy gets the Review list.
const std::string& transcript_group_columns(FieldGroup group) {
    static const std::string heavy = build_group_list(kHeavy);
    static const std::string review = build_group_list(kReview);
    return group == kHeavy ? heavy : review;
}

// Members outside the group keep their defaults, so the result is not a whole transcript.
Result<Transcript> transcript_group_from_row(FieldGroup group, const Statement& row) {
    Transcript t;
    int pos = 0;
    // pos advances only on a match, following the order of build_group_list. For Review,
    // editHistoryJson is thus read from column 7, although its pos is 51.
    for (const auto& f : kFields)
        if (f.group == group) TRY_STATUS(read_field(row, pos++, f, t));
    return t;
}

// An unknown id is a success holding an empty optional; an error means that the database could not
// be opened, prepared or read.
Result<std::optional<Transcript>> get_transcript_sync(const std::string& id) {
    Db db = TRY(open_db());
    // Preparing the SELECT fails if the table is absent, so this has to come first.
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    auto st = TRY(db.prepare("SELECT " + transcript_select_list() + " FROM simple_zevuzoreduz WHERE id = ?1"));
    TRY_STATUS(st.bind(1, id));
    if (!TRY(st.step())) return std::optional<Transcript>{};
    return std::optional<Transcript>(TRY(transcript_from_row(st)));
}

// Returns the rows with the greatest created_at first, and an empty vector for an empty table. One
// unreadable row fails the whole call, dropping the rows already gathered.
Result<std::vector<Transcript>> get_all_zevuzoreduz_sync() {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    auto st = TRY(db.prepare("SELECT " + transcript_select_list() + " FROM simple_zevuzoreduz ORDER BY created_at DESC"));
    std::vector<Transcript> out;
    while (TRY(st.step())) out.push_back(TRY(transcript_from_row(st)));
    return out;
}
}  // namespace store
