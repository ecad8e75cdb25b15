#pragma once
// The full record of one transcript: every column of simple_zevuzoreduz but adhoc_steps, which
// nothing reads. JSON columns are carried as their stored text, never parsed here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "store/db.hpp"

namespace store {
struct Transcript {
    std::string id;
    std::string filename;
    std::string status;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> error_message;
    std::optional<std::string> replicate_id;
    std::optional<double> duration;
    std::optional<std::string> full_text;
    std::optional<std::string> raw_json;
    std::optional<std::string> rendered_text;
    std::optional<std::string> formatted_text;
    std::optional<std::string> llm_text;
    std::optional<std::string> llm_scrubbed;
    std::optional<std::string> file_url;
    std::optional<std::string> source_file_path;
    std::optional<std::string> opened_from_path;
    std::optional<std::string> tavik_document_path;
    std::optional<std::string> conv_started_at;
    std::optional<std::string> llm_started_at;
    std::optional<std::string> case_metadata;
    std::optional<std::int32_t> word_count_initial;
    std::optional<std::int32_t> word_count_final;
    std::optional<std::string> match_percent;
    std::optional<std::string> compare_text;
    std::optional<std::string> step_results;
    std::optional<std::string> audio_analysis;
    std::optional<std::string> channel_files;
    std::optional<std::string> channel_config;
    std::optional<std::string> activity_analysis;
    std::optional<std::string> paragraphs_json;
    std::optional<std::string> case_title;
    std::optional<std::string> scheduled_start_at;
    std::optional<std::string> reviewer_status;
    std::optional<double> progress_percent;
    std::optional<std::string> notes_json;
    std::optional<std::string> selection_history_json;
    std::optional<std::string> checkpoints_json;
    std::optional<std::string> edit_history_json;
    std::optional<std::string> channel_peaks_json;
    std::optional<std::string> chunk_progress;
    std::optional<std::string> channel_volume_data;
    std::optional<std::string> overtalk_regions;
    std::optional<std::string> usage_events;
    std::optional<double> total_ai_cost_usd;
    std::optional<std::int32_t> total_input_tokens;
    std::optional<std::int32_t> total_output_tokens;
    std::optional<std::string> last_ai_usage_at;
    std::optional<std::string> timing_events_json;
    std::optional<double> total_asr_cost_usd;
    std::optional<double> total_llm_cost_usd;
    std::optional<std::string> cost_by_stage_json;
};

// Columns read apart from the full row: the five large JSON columns the editor fetches on demand,
// and the review metadata.
enum class FieldGroup { None, Heavy, Review };

// The 52 result columns every full-row statement yields, in the order transcript_from_row reads
// them; `heavy_as_null` puts the literal NULL in place of the five large JSON columns.
const std::string& transcript_select_list(bool heavy_as_null = false);

// Maps a row of those 52 columns; the first value that does not fit its field fails the mapping.
Result<Transcript> transcript_from_row(const Statement& row);

// The group's columns, comma separated, in record order: the result columns of
// transcript_group_from_row, which reads them into those fields of a record and leaves the rest.
const std::string& transcript_group_columns(FieldGroup group);
Result<Transcript> transcript_group_from_row(FieldGroup group, const Statement& row);

// The record's JSON form: all 52 keys in declared order (or only those of `only`), null for absent
// values. Pass an rvalue to move the texts (they can be megabytes of words) instead of copying them.
platform::ordered_json transcript_to_json(Transcript t, std::optional<FieldGroup> only = std::nullopt);

// One transcript by id; no record when no row has it.
Result<std::optional<Transcript>> get_transcript_sync(const std::string& id);
// Every transcript, newest first by created_at.
Result<std::vector<Transcript>> get_all_zevuzoreduz_sync();
}  // namespace store
