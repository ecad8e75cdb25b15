// The key/value settings table; it holds no credentials, so it runs in this executable's session.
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
