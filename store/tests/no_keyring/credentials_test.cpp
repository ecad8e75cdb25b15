// Credentials when no secret service can be reached: reads fall back to the column, unchanged
// values save, changed ones keep their stored value (never written in clear text) while the other
// settings are saved and the answer says so.
#include "store/tests/user_settings_fixture.hpp"

using settings_test::json;
using testing_support::ScopedEnv;
using settings_test::SettingsTest;

namespace {
constexpr const char* kKeptReplicate =
    "The other settings were saved, but not the Replicate API token: tokens are kept in the desktop's keyring (secret "
    "service), which could not be reached (secret service: Could not connect: ";

// The warning of a save done in part, or why the answer is not one.
std::string warning_of(const Result<json>& saved) {
    if (!saved) return "error: " + saved.error();
    if (!saved->is_object() || !(*saved)["warning"].is_string()) return "answer: " + saved->dump();
    return (*saved)["warning"].get<std::string>();
}
}  // namespace

TEST_F(SettingsTest, AChangedTokenKeepsItsValueAndTheOtherSettingsAreSaved) {
    json settings = defaults();
    settings["email"] = "me@example.org";
    settings["replicateToken"] = "r8_secret_token";
    settings["hfToken"] = "hf_secret_token";
    const std::string warning = warning_of(app.invoke("update_user_settings", {{"settings", settings}}));
    EXPECT_TRUE(warning.starts_with(
        "The other settings were saved, but not the Replicate API token and the HuggingFace API token: tokens are kept in "
        "the desktop's keyring (secret service), which could not be reached ("))
        << warning;
    EXPECT_EQ(warning.find("_secret_token"), std::string::npos);
    EXPECT_EQ(settings_reply()["email"], "me@example.org") << "the e-mail is saved";
    EXPECT_EQ(settings_reply()["replicateToken"], nullptr) << "the token stays as it was: none";
    EXPECT_FALSE(database_holds("_secret_token"));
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

TEST_F(SettingsTest, ChangingOrRemovingALegacyTokenKeepsItAndSavesTheRest) {
    for (const json& token : {json("r8_new"), json(nullptr)}) {
        sql("DELETE FROM user_settings;"
            "INSERT INTO user_settings (id, userId, email, replicateToken) VALUES ('r', 'local_user', 'old@x', 'r8_old');");
        json settings = settings_reply();
        settings["email"] = "new@x";
        settings["replicateToken"] = token;
        const std::string warning = warning_of(app.invoke("update_user_settings", {{"settings", settings}}));
        EXPECT_TRUE(warning.starts_with(kKeptReplicate)) << warning;
        EXPECT_EQ(query("SELECT email || ' ' || replicateToken FROM user_settings"), "new@x r8_old") << token;
        EXPECT_FALSE(database_holds("r8_new"));
    }
}

TEST_F(SettingsTest, CloudKeyWithoutSecretService) {
    auto d = db();
    const std::string not_removed =
        "This device's key was cleared here, but it could not be removed from the desktop's keyring (secret service), "
        "so it may come back once the keyring is reachable: ";
    // Nothing stored: reading answers none; clearing changes nothing here, yet it cannot say that the
    // keyring holds no key, and says so.
    EXPECT_EQ(*store::read_merrow_api_key(d), std::nullopt);
    auto cleared = store::clear_merrow_api_key(d);
    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().starts_with(not_removed)) << cleared.error();
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
    // A new key cannot be kept safely, so it is refused.
    auto stored = store::store_merrow_api_key(d, "mk_secret");
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().starts_with("Could not save merrowApiKey in the secret service")) << stored.error();
    EXPECT_FALSE(database_holds("mk_secret"));
    // A key an older version stored in clear is still read, and a disconnect always empties the
    // column, saying that the keyring could not be asked.
    sql("INSERT INTO user_settings (id, userId, merrowApiKey) VALUES ('r', 'local_user', 'mk_legacy');");
    EXPECT_EQ(*store::read_merrow_api_key(d), std::optional<std::string>("mk_legacy"));
    cleared = store::clear_merrow_api_key(d);
    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().starts_with(not_removed)) << cleared.error();
    EXPECT_EQ(query("SELECT COALESCE(merrowApiKey, 'NULL') FROM user_settings"), "NULL");
    EXPECT_EQ(*store::read_merrow_api_key(d), std::nullopt);
}
