#include "store/schema.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace store {
namespace {
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS simple_zevuzoreduz ("
    "id TEXT PRIMARY KEY, "
    "filename TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'PENDING', "
    "created_at TEXT NOT NULL, "
    "completed_at TEXT, "
    "error_message TEXT, "
    "replicate_id TEXT, "
    "duration REAL, "
    "full_text TEXT, "
    "raw_json TEXT, "
    "rendered_text TEXT, "
    "formatted_text TEXT, "
    "llm_text TEXT, "
    "llm_scrubbed TEXT, "
    "file_url TEXT, "
    "conv_started_at TEXT, "
    "llm_started_at TEXT, "
    "case_metadata TEXT, "
    "word_count_initial INTEGER, "
    "word_count_final INTEGER, "
    "match_percent TEXT, "
    "compare_text TEXT, "
    "step_results TEXT, "
    "audio_analysis TEXT, "
    "channel_files TEXT, "
    "channel_config TEXT, "
    "activity_analysis TEXT, "
    "paragraphs_json TEXT, "
    "case_title TEXT, "
    "scheduled_start_at TEXT, "
    "reviewer_status TEXT, "
    "progress_percent REAL, "
    "notes_json TEXT, "
    "selection_history_json TEXT, "
    "checkpoints_json TEXT"
    ")";

// Columns added over time, in the order they were introduced. Older tables get them in this order;
// the first fourteen but one are already part of the CREATE statement above.
struct Migration {
    const char* column;
    const char* statement;
};
#define TAVIK_ADD(col, type) {col, "ALTER TABLE simple_zevuzoreduz ADD COLUMN " col " " type}
constexpr Migration kMigrations[] = {
    TAVIK_ADD("step_results", "TEXT"),
    TAVIK_ADD("audio_analysis", "TEXT"),
    TAVIK_ADD("channel_files", "TEXT"),
    TAVIK_ADD("paragraphs_json", "TEXT"),
    TAVIK_ADD("channel_config", "TEXT"),
    TAVIK_ADD("activity_analysis", "TEXT"),
    TAVIK_ADD("adhoc_steps", "TEXT"),
    TAVIK_ADD("case_title", "TEXT"),
    TAVIK_ADD("scheduled_start_at", "TEXT"),
    TAVIK_ADD("reviewer_status", "TEXT"),
    TAVIK_ADD("progress_percent", "REAL"),
    TAVIK_ADD("notes_json", "TEXT"),
    TAVIK_ADD("selection_history_json", "TEXT"),
    TAVIK_ADD("checkpoints_json", "TEXT"),
    TAVIK_ADD("edit_history_json", "TEXT"),
    TAVIK_ADD("source_file_path", "TEXT"),
    TAVIK_ADD("opened_from_path", "TEXT"),
    TAVIK_ADD("channel_peaks_json", "TEXT"),
    TAVIK_ADD("chunk_progress", "TEXT"),
    TAVIK_ADD("channel_volume_data", "TEXT"),
    TAVIK_ADD("overtalk_regions", "TEXT"),
    TAVIK_ADD("usage_events", "TEXT"),
    TAVIK_ADD("total_ai_cost_usd", "REAL"),
    TAVIK_ADD("total_input_tokens", "INTEGER"),
    TAVIK_ADD("total_output_tokens", "INTEGER"),
    TAVIK_ADD("last_ai_usage_at", "TEXT"),
    TAVIK_ADD("timing_events_json", "TEXT"),
    TAVIK_ADD("total_asr_cost_usd", "REAL"),
    TAVIK_ADD("total_llm_cost_usd", "REAL"),
    TAVIK_ADD("cost_by_stage_json", "TEXT"),
    TAVIK_ADD("tavik_document_path", "TEXT"),
};
#undef TAVIK_ADD

// The table's column names. Unreadable names are skipped and a failing step ends the list early:
// a missing name only means one ALTER more, which the duplicate rule below absorbs.
Result<std::vector<std::string>> existing_columns(Db& db) {
    auto st = TRY(db.prepare("PRAGMA table_info(simple_zevuzoreduz)"));
    std::vector<std::string> names;
    for (;;) {
        auto row = st.step();
        if (!row || !*row) break;
        if (auto name = st.text(1)) names.push_back(std::move(*name));
    }
    return names;
}

// Another connection may have added the column between our look and our ALTER.
bool is_duplicate_column(const std::string& error) { return error.starts_with("duplicate column name"); }
}  // namespace

Status ensure_zevuzoreduz_table(Db& db) {
    TRY_STATUS(db.exec_batch(kCreateTable));
    const auto names = TRY(existing_columns(db));
    for (const auto& m : kMigrations) {
        if (std::find(names.begin(), names.end(), m.column) != names.end()) continue;
        if (auto added = db.exec_batch(m.statement); !added && !is_duplicate_column(added.error())) return added;
    }
    return {};
}
}  // namespace store
