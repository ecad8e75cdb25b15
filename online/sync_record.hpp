#pragma once
// One transcript row as the cloud push reads it, and the sync record the service receives for it.
// Building a record is pure computation: it reads nothing, logs nothing and never fails; a JSON
// column that does not parse only drops the member it would have carried.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace store {
class Statement;
}

namespace online {
struct ZevuzoreduZyncRow {
    std::string id;
    std::string filename;
    std::string status;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::optional<double> duration;
    std::optional<std::int32_t> word_count_initial;
    std::optional<std::int32_t> word_count_final;
    std::optional<std::string> case_title;
    std::optional<std::string> reviewer_status;
    std::optional<double> progress_percent;
    std::optional<std::string> source_file_path;
    std::optional<std::string> file_url;
    std::optional<std::string> usage_events;
    std::optional<double> total_ai_cost_usd;
    std::optional<std::int32_t> total_input_tokens;
    std::optional<std::int32_t> total_output_tokens;
    std::optional<std::string> last_ai_usage_at;
    std::optional<double> total_asr_cost_usd;
    std::optional<double> total_llm_cost_usd;
    std::optional<std::string> cost_by_stage_json;
    std::optional<std::string> raw_json;
    std::optional<std::string> rendered_text;
    std::optional<std::string> llm_text;
    std::optional<std::string> llm_scrubbed;
    std::optional<std::string> full_text;
    std::optional<std::string> paragraphs_json;
    std::optional<std::string> case_metadata;
    std::optional<std::string> scheduled_start_at;
    std::optional<std::string> channel_files;
    std::optional<std::string> channel_config;
    std::optional<std::string> step_results;
    std::optional<std::string> chunk_progress;
};

// "SELECT {the 33 columns} FROM simple_zevuzoreduz ORDER BY created_at DESC": every transcript,
// newest first, in the column order read_sync_row expects.
const std::string& sync_rows_query();
// Reads one row of that query, column by column; the first value that does not fit its member
// ends the read with the store's text.
Result<ZevuzoreduZyncRow> read_sync_row(const store::Statement& row);

// The transcript's sync record: members in byte order of their keys, the local status mapped onto
// the service's, and, for a transcript still under way, a progress summary in its metadata.
platform::json build_transcript_sync_json(std::string_view project_id, const ZevuzoreduZyncRow& row,
                                          std::string_view source_file_id);

// False for the twelve lifecycle statuses (compared after ASCII upper-casing, untrimmed); true for
// anything else, the empty text included, which is then taken for a recipe step id.
bool is_recipe_step_status(std::string_view status);

// "{prefix}_{hash}": SipHash-1-3 with a zero key over the key's bytes and one 0xFF byte, as an
// unsigned decimal. The same on every run and machine.
std::string stable_sync_id(std::string_view prefix, std::string_view key);
}  // namespace online
