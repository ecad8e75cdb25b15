// The key/value settings table; it holds no credentials, so it runs in this executable's session.
#include <atomic>
#include <future>
#include <thread>

#include "store/tests/fixtures.hpp"
#include "store/tests/user_settings_fixture.hpp"

using settings_test::json;
using settings_test::SettingsTest;

TEST_F(SettingsTest, FreshDatabaseAnswersNullAndLeavesAnEmptyTable) {
    EXPECT_EQ(*app.invoke("get_setting", {{"key", "explorer.lastDirectory"}}), nullptr);
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM pragma_table_info('settings')"), "4");
}

TEST_F(SettingsTest, KeysAreExactAndValuesAreKeptAsGiven) {
    struct Case { const char* key; const char* value; };
    const Case cases[] = {
        {"explorer.lastDirectory", "/home/me/Hearings"},
        {"explorer.lastdirectory", "/elsewhere"},  // one letter's case makes another key
        {"merrow.initialSyncAt", ""},               // the empty text is a value, not null
        {"odd key'; DROP TABLE settings; --", "x"},  // keys are bound, never part of the SQL
    };
    for (const auto& c : cases) EXPECT_EQ(*app.invoke("save_setting", {{"key", c.key}, {"value", c.value}}), nullptr);
    for (const auto& c : cases) EXPECT_EQ(*app.invoke("get_setting", {{"key", c.key}}), c.value) << c.key;
}

// The journal of a transcript's unsaved words leaves no row once cleared or once its transcript
// is deleted (in the same transaction), after a crash or a failed save as well.
TEST_F(SettingsTest, UnsavedWordsGoWithTheirTranscript) {
    store_fixtures::insert_transcript("kept");
    store_fixtures::insert_transcript("deleted");
    for (const char* id : {"kept", "deleted", "cleared"})
        ASSERT_TRUE(app.invoke("save_setting", {{"key", std::string("editor.unsavedWords.") + id}, {"value", "{\"words\":[\"Hearing\"]}"}}));
    ASSERT_TRUE(app.invoke("save_setting", {{"key", "editor.unsavedWords.cleared"}, {"value", ""}}));  // a clean save's clear
    ASSERT_TRUE(app.invoke("delete_transcript", {{"id", "deleted"}}));
    EXPECT_EQ(query("SELECT group_concat(key, ' ') FROM (SELECT key FROM settings ORDER BY key)"), "editor.unsavedWords.kept");
    EXPECT_EQ(*app.invoke("get_setting", {{"key", "editor.unsavedWords.cleared"}}), nullptr);
    EXPECT_EQ(query("SELECT COUNT(*) FROM simple_zevuzoreduz WHERE id = 'deleted'"), "0");
    // A transcript is deleted where no settings table exists yet.
    sql("DROP TABLE settings;");
    ASSERT_TRUE(app.invoke("delete_transcript", {{"id", "kept"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM simple_zevuzoreduz"), "0");
}

TEST_F(SettingsTest, SavingAgainReplacesTheValueAndKeepsTheCreationTime) {
    ASSERT_TRUE(app.invoke("save_setting", {{"key", "merrow.adminModeEnabled"}, {"value", "1"}}));
    sql("UPDATE settings SET created_at = '2001-01-01 00:00:00', updated_at = '2001-01-01 00:00:00';");
    ASSERT_TRUE(app.invoke("save_setting", {{"key", "merrow.adminModeEnabled"}, {"value", "0"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings"), "1");
    EXPECT_EQ(query("SELECT value FROM settings"), "0");
    EXPECT_EQ(query("SELECT created_at FROM settings"), "2001-01-01 00:00:00");
    EXPECT_NE(query("SELECT updated_at FROM settings"), "2001-01-01 00:00:00");
}

TEST_F(SettingsTest, StoredValueThatIsNotTextFails) {
    struct Case { const char* value_sql; const char* error; };
    const Case cases[] = {
        {"NULL", "Invalid column type Null at index: 0, name: value"},      // written by other means
        {"x'37'", "Invalid column type Blob at index: 0, name: value"},    // a blob is not text
    };
    ASSERT_TRUE(app.invoke("get_setting", {{"key", "k"}}));  // creates the table
    for (const auto& c : cases) {
        sql(std::string("DELETE FROM settings; INSERT INTO settings (key, value) VALUES ('k', ") + c.value_sql + ");");
        auto got = app.invoke("get_setting", {{"key", "k"}});
        ASSERT_FALSE(got) << c.value_sql;
        EXPECT_EQ(got.error(), c.error);
    }
}

TEST_F(SettingsTest, NullValueIsRejectedBeforeTheHandler) {
    auto saved = app.invoke("save_setting", {{"key", "k"}, {"value", nullptr}});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("invalid args `value` for command `save_setting`: ")) << saved.error();
}

// Writers that meet another connection's write wait on the busy timeout instead of failing at
// once with "database is locked".
TEST_F(SettingsTest, ConcurrentSavesAllSucceed) {
    store_fixtures::insert_transcript("t");
    const std::string tool = "'" + testing_support::build_path("core/tavik-invoke") + "' ";
    std::vector<std::future<std::optional<std::string>>> processes;
    std::atomic<int> processes_done{0};
    for (int i = 0; i < 20; ++i)
        processes.push_back(std::async(std::launch::async, [&, i] {
            auto out = testing_support::command_output(tool + "save_setting '{\"key\":\"k" + std::to_string(i % 4) +
                                                       "\",\"value\":\"p" + std::to_string(i) + "\"}' 2>&1");
            ++processes_done;
            processes_done.notify_all();
            return out;
        }));
    // Beside them, in this process: settings and saved recipes from several threads while an
    // asynchronous transcript write keeps running. The calls keep pace with the processes (call i
    // waits for i / 10 of them to be done) and the writer rewrites once per call that got
    // through: writers looping on the lock as fast as they can would starve the waiters that SQLite's
    // busy handler has put to sleep, and whether those got in within the busy timeout would depend on
    // how fast the machine is.
    std::atomic<bool> writing{true};
    std::atomic<int> calls_done{0};
    std::thread transcript_writer([&] {
        for (int n = 0, seen = 0; writing; ++n) {
            auto r = app.invoke("update_transcript_data",
                                {{"id", "t"}, {"fullText", std::string(20000, 'a' + n % 26)}, {"rawJson", "[]"}});
            EXPECT_TRUE(r) << r.error();
            calls_done.wait(seen);
            seen = calls_done;
        }
    });
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&, t] {
            for (int i = t; i < 200; i += 8) {
                for (int done = processes_done; done < i / 10; done = processes_done) processes_done.wait(done);
                auto r = i % 2 ? app.invoke("save_setting", {{"key", "in" + std::to_string(i % 5)}, {"value", "v"}})
                               : app.invoke("save_saved_recipe",
                                            {{"input", {{"id", "r" + std::to_string(i % 5)}, {"name", "R"}, {"rowsJson", "[]"}}}});
                if (!r) {
                    ++failures;
                    ADD_FAILURE() << "call " << i << ": " << r.error();
                }
                ++calls_done;
                calls_done.notify_all();
            }
        });
    for (auto& c : callers) c.join();
    for (auto& p : processes) EXPECT_EQ(p.get(), "null\n");
    writing = false;
    ++calls_done;
    calls_done.notify_all();
    transcript_writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings"), "9");  // k0..k3 and in0..in4
}
