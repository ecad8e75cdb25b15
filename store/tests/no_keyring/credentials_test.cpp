// Credentials when no secret service can be reached: reads fall back to the column, unchanged
// values save, changed ones are refused without writing anything in clear text.
#include "store/tests/user_settings_fixture.hpp"

using settings_test::json;
using testing_support::ScopedEnv;
using settings_test::SettingsTest;

namespace {
constexpr const char* kRefusedReplicate =
    "Could not save replicateToken in the secret service, so nothing was saved (secret service: Could not connect: ";
}

TEST_F(SettingsTest, ChangedTokenIsRefusedAndNothingIsWritten) {
    json settings = defaults();
    settings["email"] = "me@example.org";
    settings["replicateToken"] = "r8_secret_token";
    auto saved = app.invoke("update_user_settings", {{"settings", settings}});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with(kRefusedReplicate)) << saved.error();
    EXPECT_EQ(saved.error().find("r8_secret_token"), std::string::npos);
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");  // the e-mail was not saved either
    EXPECT_FALSE(database_holds("r8_secret_token"));
}

TEST_F(SettingsTest, SavingWhatTheReaderAlreadySeesSucceeds) {
    struct Case {
        const char* legacy_column;          // clear-text replicateToken of an older row, or nullptr
        std::optional<std::string> env;     // REPLICATE_API_TOKEN
        bool send_no_token;                 // the client sends null instead of what it read
        const char* column_after;           // the column once saved
    };
    const Case cases[] = {
        {nullptr, std::nullopt, false, "NULL"},           // no token anywhere: the settings page saves
        {nullptr, "r8_from_env", false, "NULL"},          // sent back as read from the environment: stays there
        {nullptr, "r8_from_env", true, "NULL"},           // no own token, as stored: a partial object saves too
        {"r8_legacy", std::nullopt, false, "r8_legacy"},  // an old clear-text token cannot move, and stays as it was
    };
    for (const auto& c : cases) {
        sql("DELETE FROM user_settings;");
        if (c.legacy_column)
            sql(std::string("INSERT INTO user_settings (id, userId, replicateToken) VALUES ('r', 'local_user', '") +
                c.legacy_column + "');");
        ScopedEnv env("REPLICATE_API_TOKEN", c.env);
        json settings = settings_reply();
        settings["email"] = "changed@example.org";
        if (c.send_no_token) settings["replicateToken"] = nullptr;
        auto saved = app.invoke("update_user_settings", {{"settings", settings}});
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(settings_reply()["email"], "changed@example.org");
        EXPECT_EQ(query("SELECT replicateToken FROM user_settings"), c.column_after);
    }
}

TEST_F(SettingsTest, ChangingOrRemovingALegacyTokenIsRefused) {
    struct Case { json token; const char* error_start; };
    const Case cases[] = {
        {"r8_new", kRefusedReplicate},
        {nullptr, "Could not remove replicateToken from the secret service, so nothing was saved (secret service: "},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM user_settings;"
            "INSERT INTO user_settings (id, userId, email, replicateToken) VALUES ('r', 'local_user', 'old@x', 'r8_old');");
        json settings = settings_reply();
        settings["email"] = "new@x";
        settings["replicateToken"] = c.token;
        auto saved = app.invoke("update_user_settings", {{"settings", settings}});
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().starts_with(c.error_start)) << saved.error();
        EXPECT_EQ(query("SELECT email || ' ' || replicateToken FROM user_settings"), "old@x r8_old");
        EXPECT_FALSE(database_holds("r8_new"));
    }
}

TEST_F(SettingsTest, CloudKeyWithoutSecretService) {
    auto d = db();
    // Nothing stored: reading answers none and clearing is no change.
    EXPECT_EQ(*store::read_merrow_api_key(d), std::nullopt);
    EXPECT_TRUE(store::clear_merrow_api_key(d));
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
    // A new key cannot be kept safely, so it is refused.
    auto stored = store::store_merrow_api_key(d, "mk_secret");
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().starts_with("Could not save merrowApiKey in the secret service")) << stored.error();
    EXPECT_FALSE(database_holds("mk_secret"));
    // A key an older version stored in clear is still read.
    sql("INSERT INTO user_settings (id, userId, merrowApiKey) VALUES ('r', 'local_user', 'mk_legacy');");
    EXPECT_EQ(*store::read_merrow_api_key(d), std::optional<std::string>("mk_legacy"));
}
