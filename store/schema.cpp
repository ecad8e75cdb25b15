#include "store/schema.hpp"

#include <algorithm>
#include <span>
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

// A table's column names. Unreadable names are skipped and a failing step ends the list early:
// a missing name only means one ALTER more, which the duplicate rule below absorbs.
Result<std::vector<std::string>> existing_columns(Db& db, const char* table = "simple_zevuzoreduz") {
    auto st = TRY(db.prepare(std::string("PRAGMA table_info(") + table + ")"));
    std::vector<std::string> names;
    for (;;) {
        auto row = st.step();
        if (!row || !*row) break;
        if (auto name = st.text(1)) names.push_back(std::move(*name));
    }
    return names;
}

// The light list's side table: a copy of the list's small columns and the presence flags of three
// large ones, kept by triggers on every write, so that the list reads no large value and walks no
// overflow page of the transcripts table. Columns carry no type, so values keep their storage
// class as written (the list's type checks read them as they would read the table).
constexpr const char* kLightColumns[] = {
    "id", "filename", "status", "created_at", "completed_at", "error_message", "duration", "file_url",
    "source_file_path", "case_title", "scheduled_start_at", "reviewer_status", "progress_percent",
    "word_count_final", "chunk_progress", "total_ai_cost_usd", "opened_from_path"};
constexpr const char* kFlaggedColumns[] = {"raw_json", "step_results", "channel_files"};
constexpr const char* kLightObjects[] = {"zevuzoreduz_list_light", "zevuzoreduz_list_light_insert",
                                         "zevuzoreduz_list_light_delete", "zevuzoreduz_list_light_update",
                                         "zevuzoreduz_list_light_flags"};

// More than two characters (a text's characters, a blob's bytes): "", "[]" and "{}" say nothing.
std::string presence_flag(const std::string& value) {
    return "CASE WHEN " + value + " IS NOT NULL AND length(" + value + ") > 2 THEN 1 ELSE 0 END";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text;
}

// The side table's values for one row of the transcripts table, its columns read through `row`
// ("NEW." in a trigger, "" in a select).
std::string light_values(const std::string& row) {
    std::vector<std::string> values;
    for (const char* c : kLightColumns) values.push_back(row + c);
    for (const char* c : kFlaggedColumns) values.push_back(presence_flag(row + c));
    return joined(values);
}

std::string light_table_batch() {
    std::vector<std::string> columns(std::begin(kLightColumns), std::end(kLightColumns));
    columns[0] = "id PRIMARY KEY";
    for (const char* c : kFlaggedColumns) columns.push_back(std::string("has_") + c);
    std::vector<std::string> copies, flags;
    for (const char* c : kLightColumns) copies.push_back(std::string(c) + " = NEW." + c);
    for (const char* c : kFlaggedColumns) flags.push_back(std::string("has_") + c + " = " + presence_flag(std::string("NEW.") + c));
    std::vector<std::string> watched(std::begin(kLightColumns), std::end(kLightColumns));
    return "CREATE TABLE IF NOT EXISTS zevuzoreduz_list_light (" + joined(columns) + ");\n"
           "CREATE TRIGGER IF NOT EXISTS zevuzoreduz_list_light_insert AFTER INSERT ON simple_zevuzoreduz BEGIN "
           "INSERT OR REPLACE INTO zevuzoreduz_list_light VALUES (" + light_values("NEW.") + "); END;\n"
           "CREATE TRIGGER IF NOT EXISTS zevuzoreduz_list_light_delete AFTER DELETE ON simple_zevuzoreduz BEGIN "
           "DELETE FROM zevuzoreduz_list_light WHERE id = OLD.id; END;\n"
           // Only writes of the copied columns touch the copies, and only writes of the three
           // large ones measure them again; an update of both finds the row under either id.
           "CREATE TRIGGER IF NOT EXISTS zevuzoreduz_list_light_update AFTER UPDATE OF " + joined(watched) +
           " ON simple_zevuzoreduz BEGIN UPDATE zevuzoreduz_list_light SET " + joined(copies) + " WHERE id = OLD.id; END;\n"
           "CREATE TRIGGER IF NOT EXISTS zevuzoreduz_list_light_flags AFTER UPDATE OF raw_json, step_results, channel_files "
           "ON simple_zevuzoreduz BEGIN UPDATE zevuzoreduz_list_light SET " + joined(flags) +
           " WHERE id = NEW.id OR id = OLD.id; END;\n"
           // Rows written before the table existed, or while it was being made.
           "INSERT OR REPLACE INTO zevuzoreduz_list_light SELECT " + light_values("") + " FROM simple_zevuzoreduz;";
}

// For a store that cannot be written and has no side table of this version: a view of this
// connection's own under the table's name (the temporary schema is looked in first), with the same
// columns read from the transcripts table.
std::string light_view_batch() {
    std::vector<std::string> columns(std::begin(kLightColumns), std::end(kLightColumns));
    for (const char* c : kFlaggedColumns) columns.push_back(presence_flag(c) + " AS has_" + c);
    return std::string("CREATE TEMP VIEW IF NOT EXISTS ") + kLightObjects[0] + " AS SELECT " + joined(columns) +
           " FROM simple_zevuzoreduz;";
}

// Another connection may have added the column between our look and our ALTER.
bool is_duplicate_column(const std::string& error) { return error.starts_with("duplicate column name"); }

// The side table as this version makes it: every object there and no copied column missing (a
// table made by an older version lacks the columns added since).
Result<bool> list_light_table_current(Db& db) {
    auto st = TRY(db.prepare("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?, ?)"));
    for (int i = 0; i < 5; ++i) TRY_STATUS(st.bind(i + 1, kLightObjects[i]));
    if (!TRY(st.step()) || TRY(st.i64(0)) != 5) return false;
    const auto names = TRY(existing_columns(db, "zevuzoreduz_list_light"));
    return std::all_of(std::begin(kLightColumns), std::end(kLightColumns),
                       [&](const char* c) { return std::find(names.begin(), names.end(), c) != names.end(); });
}

// Drops the side table's objects: it holds only copies, made again from the transcripts table.
std::string drop_light_objects_batch() {
    std::string batch = std::string("DROP TABLE IF EXISTS ") + kLightObjects[0] + ";\n";
    for (const char* trigger : std::span(kLightObjects).subspan(1)) batch += std::string("DROP TRIGGER IF EXISTS ") + trigger + ";\n";
    return batch;
}
}  // namespace

Status ensure_list_light_table(Db& db) {
    if (TRY(list_light_table_current(db))) return {};
    if (db.read_only()) return db.exec_batch(light_view_batch());
    // All or nothing: a side table whose triggers are only partly there would fall behind. The
    // write lock is taken first: a transaction that began by reading cannot take it once another
    // connection has written since, and fails at once with "database is locked" (two windows
    // listing at once, a list read while an import writes).
    Transaction made = TRY(db.begin_immediate());
    if (!TRY(list_light_table_current(db))) TRY_STATUS(db.exec_batch(drop_light_objects_batch() + light_table_batch()));
    return made.commit();
}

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
