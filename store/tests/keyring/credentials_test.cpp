// Credentials with a secret service: a private bus and a fresh unlocked keyring per test
// (tests/support/with-keyring.sh).
#include "store/credentials.hpp"
#include "store/tests/user_settings_fixture.hpp"

using settings_test::json;
using testing_support::ScopedEnv;
using settings_test::SettingsTest;

using settings_test::secret_tool_lookup;

namespace {
struct KeyringTest : SettingsTest {
    std::optional<std::string> entry(const char* column) { return secret_tool_lookup(column, db_path()); }
    Result<json> save(json settings) { return app.invoke("update_user_settings", {{"settings", std::move(settings)}}); }
};
}  // namespace

TEST_F(KeyringTest, SavedReplicateTokenLivesInTheKeyringOnly) {
    json settings = defaults();
    settings["replicateToken"] = "r8_secret_token";
    ASSERT_TRUE(save(settings));
    EXPECT_EQ(query("SELECT replicateToken FROM user_settings WHERE userId = 'local_user'"), "NULL");
    EXPECT_EQ(entry("replicateToken"), std::optional<std::string>("r8_secret_token"));
    EXPECT_EQ(settings_reply()["replicateToken"], "r8_secret_token");
    EXPECT_FALSE(database_holds("r8_secret_token"));
    // The Replicate client's read sees the same.
    EXPECT_EQ(store::get_user_settings()->replicateToken, std::optional<std::string>("r8_secret_token"));
}

TEST_F(KeyringTest, WritingATokenSetsReplacesOrRemovesItsEntry) {
    struct Case { json token; std::optional<std::string> entry; json answered; };
    const Case cases[] = {
        {"hf_first", "hf_first", "hf_first"},
        {"hf_second", "hf_second", "hf_second"},  // a later save replaces the entry
        {"", "", ""},                             // the empty text is stored as given
        {" hf_padded\n", "hf_padded", "hf_padded"},    // a pasted token loses the blanks around it
        {nullptr, std::nullopt, nullptr},         // no value removes the entry
        {nullptr, std::nullopt, nullptr},         // removing again is fine
    };
    for (const auto& c : cases) {
        json settings = defaults();
        settings["hfToken"] = c.token;
        auto saved = save(settings);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(entry("hfToken"), c.entry) << c.token;
        EXPECT_EQ(settings_reply()["hfToken"], c.answered) << c.token;
        EXPECT_EQ(query("SELECT hfToken FROM user_settings"), "NULL");
    }
}

TEST_F(KeyringTest, OnlyEmailResetsEverythingElseTokensIncluded) {
    json full = defaults();
    full["replicateToken"] = "r8_tok";
    full["hfToken"] = "hf_tok";
    full["enableChunking"] = false;
    full["segmentSeconds"] = 120;
    full["activeCourtFormatPresetId"] = "user/mine";
    ASSERT_TRUE(save(full));
    ASSERT_TRUE(save({{"email", "only@example.org"}}));
    json expected = defaults();
    expected["email"] = "only@example.org";
    EXPECT_EQ(settings_reply(), expected);
    EXPECT_EQ(entry("replicateToken"), std::nullopt);
    EXPECT_EQ(entry("hfToken"), std::nullopt);
}

TEST_F(KeyringTest, ClearTextColumnMovesIntoTheKeyringOnFirstRead) {
    sql("INSERT INTO user_settings (id, userId, replicateToken, hfToken) VALUES ('r', 'local_user', 'r8_legacy', '');");
    json reply = settings_reply();
    EXPECT_EQ(reply["replicateToken"], "r8_legacy");
    EXPECT_EQ(reply["hfToken"], "");  // an empty clear text is a value too
    EXPECT_EQ(query("SELECT COALESCE(replicateToken, 'NULL') || ' ' || COALESCE(hfToken, 'NULL') FROM user_settings"),
              "NULL NULL");
    EXPECT_EQ(entry("replicateToken"), std::optional<std::string>("r8_legacy"));
    EXPECT_EQ(entry("hfToken"), std::optional<std::string>(""));
    EXPECT_FALSE(database_holds("r8_legacy"));
    EXPECT_EQ(settings_reply(), reply);  // and reads the same afterwards
}

TEST_F(KeyringTest, EntryWinsOverColumnAndCountsOnlyWhileTheRowExists) {
    json settings = defaults();
    settings["replicateToken"] = "r8_entry";
    ASSERT_TRUE(save(settings));
    sql("UPDATE user_settings SET replicateToken = 'r8_stale';");
    EXPECT_EQ(settings_reply()["replicateToken"], "r8_entry");

    sql("DELETE FROM user_settings;");
    EXPECT_EQ(settings_reply()["replicateToken"], nullptr);
    ScopedEnv env("REPLICATE_API_TOKEN", "r8_env");
    EXPECT_EQ(settings_reply()["replicateToken"], "r8_env");
}

// The record read back and saved unchanged carries the environment's token; it must not become
// the user's own, so once the environment no longer has it there is no token.
TEST_F(KeyringTest, TokenSentBackFromTheEnvironmentStaysUnstored) {
    {
        ScopedEnv env("REPLICATE_API_TOKEN", " r8_env ");
        json read = settings_reply();
        ASSERT_EQ(read["replicateToken"], "r8_env");
        ASSERT_TRUE(save(read));
    }
    EXPECT_EQ(settings_reply()["replicateToken"], nullptr);
    EXPECT_EQ(entry("replicateToken"), std::nullopt);
}

TEST_F(KeyringTest, EntriesBelongToTheirDatabaseFile) {
    json settings = defaults();
    settings["replicateToken"] = "r8_first_home";
    ASSERT_TRUE(save(settings));
    {
        testing_support::TempHome other;  // another data folder, so another database file
        ASSERT_TRUE(save(defaults()));
        EXPECT_EQ(settings_reply()["replicateToken"], nullptr);
    }
    EXPECT_EQ(settings_reply()["replicateToken"], "r8_first_home");
}

TEST_F(KeyringTest, CloudKeyFollowsTheCredentialRule) {
    auto d = db();
    // Storing creates the row, keeps the key out of the column, and empty text is a key.
    ASSERT_TRUE(store::store_merrow_api_key(d, ""));
    EXPECT_EQ(*store::read_merrow_api_key(d), std::optional<std::string>(""));
    EXPECT_EQ(query("SELECT merrowApiKey FROM user_settings"), "NULL");
    const std::string id = query("SELECT id FROM user_settings");
    EXPECT_TRUE(platform::is_uuid_v4(id)) << id;
    sql("UPDATE user_settings SET createdAt = '2001-01-01 00:00:00', updatedAt = '2001-01-01 00:00:00';");

    ASSERT_TRUE(store::store_merrow_api_key(d, "mk_second"));
    EXPECT_EQ(*store::read_merrow_api_key(d), std::optional<std::string>("mk_second"));
    EXPECT_EQ(entry("merrowApiKey"), std::optional<std::string>("mk_second"));
    EXPECT_EQ(query("SELECT id || ' ' || createdAt FROM user_settings"), id + " 2001-01-01 00:00:00");
    EXPECT_NE(query("SELECT updatedAt FROM user_settings"), "2001-01-01 00:00:00");
    EXPECT_FALSE(database_holds("mk_second"));

    ASSERT_TRUE(store::clear_merrow_api_key(d));
    EXPECT_EQ(*store::read_merrow_api_key(d), std::nullopt);
    EXPECT_EQ(entry("merrowApiKey"), std::nullopt);
    // Saving the settings page never touches the key.
    ASSERT_TRUE(store::store_merrow_api_key(d, "mk_third"));
    ASSERT_TRUE(save({{"email", "x@y.z"}}));
    EXPECT_EQ(*store::read_merrow_api_key(d), std::optional<std::string>("mk_third"));
}

TEST_F(KeyringTest, ClearingWithoutARowCreatesNone) {
    auto d = db();
    EXPECT_EQ(*store::read_merrow_api_key(d), std::nullopt);
    ASSERT_TRUE(store::clear_merrow_api_key(d));
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
}

TEST_F(KeyringTest, DeletingTheUsersCredentialsRemovesAllThreeEntries) {
    json settings = defaults();
    settings["replicateToken"] = "r8";
    settings["hfToken"] = "hf";
    ASSERT_TRUE(save(settings));
    auto d = db();
    ASSERT_TRUE(store::store_merrow_api_key(d, "mk"));
    ASSERT_TRUE(store::delete_user_credentials(db_path()));
    for (const char* column : {"replicateToken", "hfToken", "merrowApiKey"})
        EXPECT_EQ(entry(column), std::nullopt) << column;
    EXPECT_TRUE(store::delete_user_credentials(db_path()));  // nothing left to remove is fine
}

// The tokens and the row are written both or neither: a row write that fails after the tokens went
// to the keyring puts their entries back as they were.
TEST_F(KeyringTest, AFailedRowWriteLeavesTheTokensAsTheyWere) {
    struct Case { bool row_before; const char* proves; };
    const Case cases[] = {
        {true, "an update that fails: the replaced entry comes back"},
        {false, "an insert that fails: the new entry goes again"},
    };
    for (const auto& c : cases) {
        sql("DROP TRIGGER IF EXISTS refuse_insert; DROP TRIGGER IF EXISTS refuse_update; DELETE FROM user_settings;");
        json settings = defaults();
        if (c.row_before) {
            settings["replicateToken"] = "r8_old";
            ASSERT_TRUE(save(settings));
        } else {
            settings["replicateToken"] = nullptr;
            ASSERT_TRUE(save(settings));
            sql("DELETE FROM user_settings;");
        }
        sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON user_settings BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
            "CREATE TRIGGER refuse_insert BEFORE INSERT ON user_settings BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
        settings["replicateToken"] = "r8_new";
        settings["email"] = "new@x";
        auto saved = save(settings);
        ASSERT_FALSE(saved) << c.proves;
        EXPECT_EQ(saved.error(), "disk is full") << c.proves;
        EXPECT_EQ(entry("replicateToken"), c.row_before ? std::optional<std::string>("r8_old") : std::nullopt) << c.proves;
    }
}
