/*
 * Checks that ensure_zevuzoreduz_table brings the table to the current columns from several
 * starting points: no table, an older table, one that already has a column under another spelling,
 * and a view of the same name. open_db leaves the table absent, so each test can lay down its own
 * starting state before calling ensure. Results are read from SQLite itself, through the table's
 * column list and a trace of the statements run.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "store/db.hpp"
#include "store/schema.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"

using store::Db;

namespace {
// The order matters as well as the names, because the tests slice this list by index. It has 53
// entries: 0 to 34 come from the CREATE statement and 35 to 52 are added by ALTER. The older table
// in the migration test holds 0 to 27.
const std::vector<std::string> kCurrentColumns = {
    "id", "filename", "status", "created_at", "completed_at", "error_message", "replicate_id", "duration",
    "full_text", "raw_json", "rendered_text", "formatted_text", "llm_text", "llm_scrubbed", "file_url",
    "conv_started_at", "llm_started_at", "case_metadata", "word_count_initial", "word_count_final", "match_percent",
    "compare_text", "step_results", "audio_analysis", "channel_files", "channel_config", "activity_analysis",
    "paragraphs_json", "case_title", "scheduled_start_at", "reviewer_status", "progress_percent", "notes_json",
    "selection_history_json", "checkpoints_json", "adhoc_steps", "edit_history_json", "source_file_path",
    "opened_from_path", "channel_peaks_json", "chunk_progress", "channel_volume_data", "overtalk_regions",
    "usage_events", "total_ai_cost_usd", "total_input_tokens", "total_output_tokens", "last_ai_usage_at",
    "timing_events_json", "total_asr_cost_usd", "total_llm_cost_usd", "cost_by_stage_json", "tavik_document_path",
};

std::vector<std::string> columns(Db& db) {
    std::vector<std::string> names;
    // Field 1 of each table_info row is the column name. A table that does not exist gives no
    // rows, hence an empty list.
    auto st = *db.prepare("PRAGMA table_info(simple_zevuzoreduz)");
    while (*st.step()) names.push_back(*st.text(1));
    return names;
}

// Statements the connection runs, as SQLite sees them.
int trace_statement(unsigned, void* ctx, void*, void* sql) {
    // For SQLITE_TRACE_STMT the last argument is the statement's SQL text; it is copied because
    // the pointer is good for the duration of the callback.
    static_cast<std::vector<std::string>*>(ctx)->push_back(static_cast<const char*>(sql));
    return 0;
}

std::vector<std::string> alters_run_by_ensure(Db& db) {
    std::vector<std::string> seen;
    sqlite3_trace_v2(db.raw(), SQLITE_TRACE_STMT, trace_statement, &seen);
    // EXPECT and not ASSERT: ASSERT needs a void function, and returning early would leave the
    // trace pointing at a dead vector.
    EXPECT_TRUE(store::ensure_zevuzoreduz_table(db));
    // Must happen before seen goes out of scope, since the connection outlives this function and
    // would go on calling back with its address.
    sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
    std::vector<std::string> alters;
    for (auto& s : seen)
        if (s.starts_with("ALTER")) alters.push_back(s);
    return alters;
}
}  // namespace

TEST(Schema, FreshDatabaseGetsAllColumnsAndSecondCheckAltersNothing) {
    testing_support::TempHome home;
    Db db = *store::open_db();
    // 35 columns from CREATE plus 18 ALTERs give the 53 compared below.
    EXPECT_EQ(alters_run_by_ensure(db).size(), 18u);  // the columns the CREATE statement lacks
    EXPECT_EQ(columns(db), kCurrentColumns);
    EXPECT_TRUE(alters_run_by_ensure(db).empty());
}

TEST(Schema, OldTableIsMigratedInOrderKeepingRows) {
    testing_support::TempHome home;
    Db db = *store::open_db();
    // The 28-column table of early versions, up to paragraphs_json.
    std::string create = "CREATE TABLE simple_zevuzoreduz (id TEXT PRIMARY KEY, filename TEXT NOT NULL, "
                         "status TEXT NOT NULL DEFAULT 'PENDING', created_at TEXT NOT NULL";
    // Four columns are written out above and i runs from 4 to 27, which makes 28. TEXT serves for
    // each of them because the test compares names, not types.
    for (size_t i = 4; i < 28; ++i) create += ", " + kCurrentColumns[i] + " TEXT";
    ASSERT_TRUE(db.exec_batch(create + ")"));
    // status is left out so that the row gets the default, which is checked again after the
    // migration.
    ASSERT_TRUE(db.execute("INSERT INTO simple_zevuzoreduz (id, filename, created_at) VALUES ('a', 'f', 't')"));
    const auto alters = alters_run_by_ensure(db);
    // 53 current columns less the 28 present.
    ASSERT_EQ(alters.size(), 25u);
    EXPECT_EQ(alters.front(), "ALTER TABLE simple_zevuzoreduz ADD COLUMN adhoc_steps TEXT");
    EXPECT_EQ(alters[1], "ALTER TABLE simple_zevuzoreduz ADD COLUMN case_title TEXT");
    EXPECT_EQ(alters[4], "ALTER TABLE simple_zevuzoreduz ADD COLUMN progress_percent REAL");
    EXPECT_EQ(alters.back(), "ALTER TABLE simple_zevuzoreduz ADD COLUMN tavik_document_path TEXT");
    // The names after the first 28 follow migration order, which is not the CREATE order.
    std::vector<std::string> expected(kCurrentColumns.begin(), kCurrentColumns.begin() + 28);
    // These eight fill positions 28 to 35. adhoc_steps leads them here but closes the same group
    // in kCurrentColumns.
    for (const char* c : {"adhoc_steps", "case_title", "scheduled_start_at", "reviewer_status", "progress_percent",
                          "notes_json", "selection_history_json", "checkpoints_json"})
        expected.push_back(c);
    // From index 36 on both orders agree, adding the last 17: 28 + 8 + 17 = 53.
    expected.insert(expected.end(), kCurrentColumns.begin() + 36, kCurrentColumns.end());
    EXPECT_EQ(columns(db), expected);
    auto st = *db.prepare("SELECT status, usage_events FROM simple_zevuzoreduz WHERE id = 'a'");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(*st.text(0), "PENDING");
    EXPECT_FALSE(*st.opt_text(1));  // rows from before a step read NULL there
}

TEST(Schema, ColumnAddedMeanwhileCountsAsPresent) {
    testing_support::TempHome home;
    Db db = *store::open_db();
    // A name the exact comparison misses but SQLite treats as the same column, as when another
    // connection added it after this one looked: the ALTER reports a duplicate, the rest still runs.
    ASSERT_TRUE(db.exec_batch("CREATE TABLE simple_zevuzoreduz (id TEXT PRIMARY KEY, filename TEXT NOT NULL, "
                              "status TEXT, created_at TEXT NOT NULL, USAGE_EVENTS TEXT)"));
    EXPECT_TRUE(store::ensure_zevuzoreduz_table(db));
    // This column belongs to the final step, so finding it last proves the steps after the
    // duplicate were run.
    EXPECT_EQ(columns(db).back(), "tavik_document_path");
}

TEST(Schema, FailingStepStopsTheMigration) {
    testing_support::TempHome home;
    Db db = *store::open_db();
    // The view occupies the name, so the migration gets as far as an ALTER, which SQLite refuses;
    // its message comes back without a prefix.
    ASSERT_TRUE(db.exec_batch("CREATE VIEW simple_zevuzoreduz AS SELECT 1 AS id"));
    EXPECT_EQ(store::ensure_zevuzoreduz_table(db).error(), "Cannot add a column to a view");
}
