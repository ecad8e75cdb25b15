// Clearing the local database with a secret service: the files, the credentials and every row go,
// and the empty schema answers (tests/support/with-keyring.sh).
#include <filesystem>

#include "store/audio_chunks.hpp"
#include "store/schema.hpp"
#include "store/tests/fixtures.hpp"
#include "store/tests/user_settings_fixture.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using settings_test::json;
using settings_test::secret_tool_lookup;
using settings_test::SettingsTest;
using store_fixtures::outcome;

namespace {
// These names serve as both the user_settings columns and the keyring lookup keys, so fill() can
// prove each entry exists and the test after clearing can prove it is gone.
constexpr const char* kCredentialColumns[] = {"replicateToken", "hfToken", "merrowApiKey"};

// The tests call fill() for a known full state, run the command, then let expect_empty_schema()
// judge the result through both the app's commands and plain SQL. The row written for t-1 and the
// theme key are what those later reads ask for.
struct ClearDatabaseTest : SettingsTest {
    // A database with something in every table, the three credentials in the keyring, and the
    // log and shared-memory files next to it.
    void fill() {
        json settings = defaults();
        settings["replicateToken"] = "r8_clear_me";
        settings["hfToken"] = "hf_clear_me";
        settings["email"] = "court@example.org";
        ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", settings}}));
        {
            // The block ends d here, so fill() does not keep it while the later commands and SQL
            // run.
            auto d = db();
            ASSERT_TRUE(store::store_merrow_api_key(d, "mk_clear_me"));
        }
        store_fixtures::insert_transcript("t-1");
        ASSERT_TRUE(app.invoke("save_setting", {{"key", "theme"}, {"value", "dark"}}));
        ASSERT_TRUE(app.invoke("save_audio_chunks", {{"transcriptId", "t-1"}, {"chunks", json::array({
            {{"channelIndex", -1}, {"chunkIndex", 0}, {"filePath", "/a.mp3"}, {"globalStartSec", 0},
             {"globalEndSec", 1}, {"durationSec", 1}, {"sourceFile", nullptr}}})}}));
        // The table's own batch runs first, so the INSERT does not depend on an earlier command
        // having made waveform_peaks.
        sql(std::string(store::kWaveformPeaksTableBatch) +
            "; INSERT INTO waveform_peaks (transcript_id, bins, duration, peaks_min, peaks_max) VALUES ('t-1', 1, 1, '[0]', '[0]');");
        // Without this check a lookup that finds nothing after clearing would prove little, since
        // the entry might never have been stored.
        for (const char* column : kCredentialColumns) ASSERT_TRUE(secret_tool_lookup(column, db_path())) << column;
        // Written last, because SQLite may itself rewrite or remove files of these names when a
        // database is opened. The text is a marker to look for later, not a real log.
        for (const char* suffix : {"-wal", "-shm"}) testing_support::write_file(db_path() + suffix, "left over");
    }
    // The column names of a table, in order.
    std::string columns(const std::string& table) {
        auto d = db();
        // group_concat without GROUP BY gives one row even when the table is missing, with NULL in
        // it, so step() still finds a row and the function returns "".
        auto st = *d.prepare("SELECT group_concat(name, ',') FROM pragma_table_info(?1)");
        EXPECT_TRUE(st.bind(1, table));
        EXPECT_TRUE(*st.step());
        auto names = st.opt_text(0);
        return names && *names ? **names : "";
    }
    void expect_empty_schema() {
        EXPECT_EQ(outcome(app.invoke("get_all_zevuzoreduz")), "[]");
        EXPECT_EQ(outcome(app.invoke("get_setting", {{"key", "theme"}})), "null");
        EXPECT_EQ(outcome(app.invoke("get_audio_chunks", {{"transcriptId", "t-1"}})), "[]");
        for (const char* table : {"user_settings", "simple_zevuzoreduz", "waveform_peaks", "audio_chunks"})
            EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
        // With no row left, the reply must equal the defaults as a whole, so a token or e-mail
        // that survived would show up here as well.
        EXPECT_EQ(settings_reply(), defaults());
        EXPECT_EQ(columns("waveform_peaks"), "transcript_id,bins,duration,peaks_min,peaks_max,created_at,updated_at");
        EXPECT_EQ(columns("audio_chunks"),
                  "id,transcriptId,channelIndex,chunkIndex,filePath,globalStartSec,globalEndSec,durationSec,sourceFile,"
                  "createdAt");
        // The name filter leaves out the indexes SQLite makes by itself for PRIMARY KEY and
        // UNIQUE.
        EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'audio_chunks' AND name "
                        "NOT LIKE 'sqlite_%'"),
                  "idx_audio_chunks_transcript_id");
    }
};
}  // namespace

TEST_F(ClearDatabaseTest, EverythingGoesAndTheEmptySchemaAnswers) {
    fill();
    EXPECT_EQ(outcome(app.invoke("clear_local_database")), "null");
    for (const char* column : kCredentialColumns) EXPECT_EQ(secret_tool_lookup(column, db_path()), std::nullopt) << column;
    // Only the old content must be gone, as opening the new database may create files with the
    // same names.
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_NE(testing_support::read_file(db_path() + suffix), "left over") << suffix;
    EXPECT_FALSE(database_holds("court@example.org"));
    expect_empty_schema();

    // Again at once: the same empty schema.
    EXPECT_EQ(outcome(app.invoke("clear_local_database")), "null");
    expect_empty_schema();
}

TEST_F(ClearDatabaseTest, WithNoDatabaseFileTheSchemaIsCreated) {
    // fs::remove returns false for a missing file instead of throwing, so the ASSERT below is what
    // secures the starting state.
    fs::remove(db_path());
    ASSERT_FALSE(fs::exists(db_path()));
    EXPECT_EQ(outcome(app.invoke("clear_local_database")), "null");
    EXPECT_TRUE(fs::exists(db_path()));
    expect_empty_schema();
}

TEST_F(ClearDatabaseTest, AFileThatCannotBeDeletedEndsIt) {
    fill();
    // A folder in place of the log file: the database goes first, then the deletion fails there
    // and the shared-memory file is not reached.
    fs::remove(db_path() + "-wal");
    // The inner folder keeps "-wal" from being empty, because fs::remove-style deletion would
    // succeed on an empty folder.
    fs::create_directories(db_path() + "-wal/inside");
    EXPECT_EQ(outcome(app.invoke("clear_local_database")),
              "error: Failed to delete " + db_path() + "-wal: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(db_path()));
    EXPECT_EQ(testing_support::read_file(db_path() + "-shm"), "left over");
    EXPECT_TRUE(secret_tool_lookup("hfToken", db_path())) << "the credentials are not reached either";
    fs::remove_all(db_path() + "-wal");
    // This call starts with the database and "-wal" already missing and "-shm" still there, so
    // absent files must not count as failures.
    EXPECT_EQ(outcome(app.invoke("clear_local_database")), "null") << "a later call starts again";
    expect_empty_schema();
}
