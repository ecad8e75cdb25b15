// The settings row without a reachable secret service (tests/support/without-secret-service.sh):
// schema, migrations, the reading rules, the writes, and the environment fallback.
#include <fmt/format.h>

#include "store/tests/user_settings_fixture.hpp"

using settings_test::json;
using testing_support::ScopedEnv;
using settings_test::SettingsTest;

namespace {
constexpr const char* kOneRow = "INSERT INTO user_settings (id, userId) VALUES ('row-1', 'local_user');";
}  // namespace

TEST_F(SettingsTest, FreshDatabaseAnswersDefaultsAndLeavesAnEmptyFullTable) {
    json reply = settings_reply();
    EXPECT_EQ(reply, defaults());
    EXPECT_EQ(reply["segmentSeconds"], 600);
    EXPECT_EQ(reply["activeCourtFormatPresetId"], "builtin/australian-general");
    EXPECT_EQ(query("SELECT COUNT(*) FROM pragma_table_info('user_settings')"), "27");
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
}

// Keys and tokens as pasted: the blanks around them go, and one with a control character inside
// (which would end its header line on the wire) or bytes that are not UTF-8 is refused, whether
// it is saved now or was stored before.
TEST_F(SettingsTest, TokensWithControlCharactersAreRefused) {
    struct Case { std::string token; std::string error; std::string read_error; };
    const Case cases[] = {
        {"mk_x\r\nX-Injected: yes", "replicateToken holds a control character", "replicateToken holds a control character"},
        {"r8_\x01" "abc", "replicateToken holds a control character", "replicateToken holds a control character"},
        // the column's reader refuses such bytes already, in the store's words
        {"r8_\xFF\xFE" "abc", "replicateToken is not UTF-8 text",
         "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 3"},
    };
    for (const auto& c : cases) {
        auto saved = app.invoke("update_user_settings", {{"settings", {{"replicateToken", c.token}}}});
        ASSERT_FALSE(saved) << c.token;
        EXPECT_EQ(saved.error(), c.error);
        sql("DELETE FROM user_settings;");
        sql("INSERT INTO user_settings (id, userId, replicateToken) VALUES ('r', 'local_user', '" + c.token + "');");
        auto read = app.invoke("get_user_settings");
        ASSERT_FALSE(read) << c.token;
        EXPECT_EQ(read.error(), c.read_error);
        sql("DELETE FROM user_settings;");
    }
}

TEST_F(SettingsTest, StoredValuesAreReadByTheirSettingsRule) {
    struct Case { const char* assignment; const char* key; json expected; const char* error; };
    const Case cases[] = {
        {"segmentSeconds = NULL", "segmentSeconds", nullptr, nullptr},                 // NULL is no length, not 600
        {"segmentSeconds = 'ten'", "segmentSeconds", 600, nullptr},                    // text in an integer column
        {"segmentSeconds = 12.5", "segmentSeconds", 600, nullptr},                     // a real as well
        {"segmentSeconds = 900", "segmentSeconds", 900, nullptr},
        {"enableChunking = NULL", "enableChunking", true, nullptr},                    // default-on flag
        {"enableChunking = 'no'", "enableChunking", true, nullptr},
        {"enableChunking = 0", "enableChunking", false, nullptr},
        {"splitTrmChannels = NULL", "splitTrmChannels", false, nullptr},               // default-off flag
        {"splitTrmChannels = 2", "splitTrmChannels", true, nullptr},                   // any non-zero integer is on
        {"debugConsole = 7", "debugConsole", true, nullptr},
        {"debugConsole = NULL", "debugConsole", nullptr, "Invalid column type Null at index: 4, name: debugConsole"},
        {"debugConsole = 'on'", "debugConsole", nullptr, "Invalid column type Text at index: 4, name: debugConsole"},
        // (A TEXT column turns stored numbers into text, so a blob is what does not read as text.)
        {"email = x'6d65'", "email", nullptr, "Invalid column type Blob at index: 0, name: email"},  // strict text
        {"defaultPromptId = x'61'", "defaultPromptId", nullptr, "Invalid column type Blob at index: 3, name: defaultPromptId"},
        {"exportTemplate = x'34'", "exportTemplate", nullptr, nullptr},                // lenient text: null
        {"regexRecipesJson = x'5b5d'", "regexRecipesJson", nullptr, nullptr},
        {"exportTemplateWord = CAST(x'61ff' AS TEXT)", "exportTemplateWord", nullptr, nullptr},  // unreadable text too
        {"activeCourtFormatPresetId = NULL", "activeCourtFormatPresetId", "builtin/australian-general", nullptr},
        {"activeCourtFormatPresetId = ''", "activeCourtFormatPresetId", "", nullptr},  // empty stays empty
        {"activeCourtFormatPresetId = x'35'", "activeCourtFormatPresetId", "builtin/australian-general", nullptr},
        {"courtFormatPresetsJson = '{\"a\":1}'", "courtFormatPresetsJson", "{\"a\":1}", nullptr},
    };
    for (const auto& c : cases) {
        sql(std::string("DELETE FROM user_settings;") + kOneRow);
        sql(std::string("UPDATE user_settings SET ") + c.assignment);
        auto reply = app.invoke("get_user_settings");
        if (c.error) {
            ASSERT_FALSE(reply) << c.assignment;
            EXPECT_EQ(reply.error(), c.error) << c.assignment;
        } else {
            ASSERT_TRUE(reply) << c.assignment << ": " << reply.error();
            EXPECT_EQ((*reply)[c.key], c.expected) << c.assignment;
        }
    }
}

TEST_F(SettingsTest, RowCreatedWithOnlyCloudColumnsReadsColumnDefaults) {
    auto d = db();
    ASSERT_TRUE(store::write_merrow_base_url(d, "http://127.0.0.1:9"));
    json expected = defaults();
    expected["segmentSeconds"] = nullptr;  // the column has no default; only the record does
    EXPECT_EQ(settings_reply(), expected);
}

TEST_F(SettingsTest, MigrationAppendsExactlyTheMissingColumns) {
    struct Case { const char* old_table; const char* appended_first; };
    const Case cases[] = {
        // The current table before its last column: only that one is added.
        {"CREATE TABLE user_settings (id TEXT PRIMARY KEY, userId TEXT UNIQUE, email TEXT, replicateToken TEXT, "
         "hfToken TEXT, defaultPromptId TEXT, debugConsole INTEGER DEFAULT 0, exportTemplate TEXT, "
         "exportTemplateWord TEXT, exportBlankLineBetweenParagraphs INTEGER DEFAULT 0, splitTrmChannels INTEGER "
         "DEFAULT 0, enableChunking INTEGER DEFAULT 1, prioritizeFirst20m INTEGER DEFAULT 1, segmentSeconds INTEGER, "
         "createdAt TEXT, updatedAt TEXT, merrowApiKey TEXT, merrowBaseUrl TEXT, defaultRecipeId TEXT, "
         "enableSummariesGlossary INTEGER DEFAULT 0, guessSpeakerNames INTEGER DEFAULT 0, regexRecipesJson TEXT, "
         "enableAustralianSpelling INTEGER DEFAULT 1, enableAustralianCourtFormatting INTEGER DEFAULT 1, "
         "activeCourtFormatPresetId TEXT DEFAULT 'builtin/australian-general', courtFormatCustomRulesText TEXT)",
         "courtFormatPresetsJson"},
        // A first version's table: the early settings come back by migration, in their order.
        {"CREATE TABLE user_settings (id TEXT PRIMARY KEY, userId TEXT UNIQUE, email TEXT, replicateToken TEXT, "
         "hfToken TEXT, defaultPromptId TEXT)",
         "debugConsole"},
    };
    for (const auto& c : cases) {
        sql("DROP TABLE IF EXISTS user_settings;");
        sql(c.old_table);
        sql("INSERT INTO user_settings (id, userId, email) VALUES ('old', 'local_user', 'me@example.org');");
        const std::string before = query("SELECT COUNT(*) FROM pragma_table_info('user_settings')");
        json reply = settings_reply();
        EXPECT_EQ(query("SELECT COUNT(*) FROM pragma_table_info('user_settings')"), "27") << c.appended_first;
        EXPECT_EQ(query("SELECT name FROM pragma_table_info('user_settings') WHERE cid = " + before), c.appended_first);
        EXPECT_EQ(query("SELECT name FROM pragma_table_info('user_settings') WHERE cid = 26"), "courtFormatPresetsJson");
        // The existing row reads the added columns' defaults.
        json expected = defaults();
        expected["email"] = "me@example.org";
        expected["segmentSeconds"] = nullptr;
        EXPECT_EQ(reply, expected) << c.appended_first;
    }
}

TEST_F(SettingsTest, FirstUpdateInsertsLaterOnesKeepIdAndCreationTime) {
    json settings = defaults();
    settings["email"] = "first@example.org";
    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", settings}}));
    const std::string id = query("SELECT id FROM user_settings WHERE userId = 'local_user'");
    EXPECT_TRUE(platform::is_uuid_v4(id)) << id;
    EXPECT_NE(query("SELECT createdAt FROM user_settings"), "NULL");
    sql("UPDATE user_settings SET createdAt = '2001-01-01 00:00:00', updatedAt = '2001-01-01 00:00:00';");

    settings["email"] = "second@example.org";
    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", settings}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "1");
    EXPECT_EQ(query("SELECT id FROM user_settings"), id);
    EXPECT_EQ(query("SELECT createdAt FROM user_settings"), "2001-01-01 00:00:00");
    EXPECT_NE(query("SELECT updatedAt FROM user_settings"), "2001-01-01 00:00:00");
    EXPECT_EQ(settings_reply()["email"], "second@example.org");
}

TEST_F(SettingsTest, EverySettingRoundTripsAndAPartialObjectResetsTheRest) {
    json changed = {{"email", "a@b.c"}, {"defaultPromptId", "p1"}, {"debugConsole", true},
                    {"exportTemplate", "{text}"}, {"exportTemplateWord", "{speakerName}"},
                    {"exportBlankLineBetweenParagraphs", true}, {"splitTrmChannels", true},
                    {"enableChunking", false}, {"prioritizeFirst20m", false}, {"segmentSeconds", nullptr},
                    {"defaultRecipeId", "r1"}, {"enableSummariesGlossary", true}, {"guessSpeakerNames", true},
                    {"regexRecipesJson", "[]"}, {"enableAustralianSpelling", false},
                    {"enableAustralianCourtFormatting", false}, {"activeCourtFormatPresetId", ""},
                    {"courtFormatCustomRulesText", "rule"}, {"courtFormatPresetsJson", "{}"},
                    {"replicateToken", nullptr}, {"hfToken", nullptr}};
    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", changed}}));
    EXPECT_EQ(settings_reply(), changed);

    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", {{"email", "only@b.c"}}}}));
    json expected = defaults();
    expected["email"] = "only@b.c";
    EXPECT_EQ(settings_reply(), expected);
}

TEST_F(SettingsTest, SavingTheSettingsLeavesTheCloudColumnsAlone) {
    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", defaults()}}));
    sql("UPDATE user_settings SET merrowBaseUrl = 'http://127.0.0.1:1', merrowApiKey = NULL;");
    ASSERT_TRUE(app.invoke("update_user_settings", {{"settings", {{"email", "x@y.z"}}}}));
    EXPECT_EQ(query("SELECT merrowBaseUrl FROM user_settings"), "http://127.0.0.1:1");
    EXPECT_EQ(query("SELECT merrowApiKey FROM user_settings"), "NULL");
}

TEST_F(SettingsTest, BlankTokensGiveWayToTheEnvironmentTrimmed) {
    struct Case {
        const char* stored;   // the hfToken column's SQL value, or nullptr for no row at all
        std::optional<std::string> env;
        json expected;
    };
    const Case cases[] = {
        {nullptr, "  hf_env \n", "hf_env"},                     // no row: the variable, trimmed
        {nullptr, "\xC2\xA0hf_env\xE3\x80\x80", "hf_env"},      // Unicode blanks are trimmed too
        {nullptr, " \t ", nullptr},                             // a blank variable is no value
        {nullptr, std::nullopt, nullptr},
        {"NULL", "hf_env", "hf_env"},                           // row without a token
        {"''", "hf_env", "hf_env"},                             // empty stored text is blank
        {"'   '", "hf_env", "hf_env"},                          // as is one of spaces
        {"'   '", std::nullopt, ""},                            // without the variable blanks read as nothing
        {"' hf_own \n'", "hf_env", "hf_own"},                  // a stored token wins, without the blanks around it
    };
    for (const auto& c : cases) {
        sql("DELETE FROM user_settings;");
        if (c.stored)
            sql(std::string("INSERT INTO user_settings (id, userId, hfToken) VALUES ('r', 'local_user', ") + c.stored + ");");
        ScopedEnv env("HF_TOKEN", c.env);
        EXPECT_EQ(settings_reply()["hfToken"], c.expected) << (c.stored ? c.stored : "no row");
    }
    // The same rule serves the Replicate token with its own variable, and nothing is written.
    sql("DELETE FROM user_settings;");
    ScopedEnv env("REPLICATE_API_TOKEN", " r8_env ");
    EXPECT_EQ(settings_reply()["replicateToken"], "r8_env");
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
}

// Processes that save the settings of a fresh database at the same moment: the table is made and
// migrated once and the row created once, under the write lock, and every save succeeds.
TEST_F(SettingsTest, ProcessesSavingAFreshDatabaseAtOnceAllSucceed) {
    constexpr int kProcesses = 8;
    const std::string tool = testing_support::build_path("core/tavik-invoke");
    for (int round = 0; round < 3; ++round) {
        testing_support::TempHome fresh;
        const std::string line = fmt::format(
            "cd '{}' && for i in $(seq {}); do ('{}' update_user_settings '{{\"settings\":{{\"email\":\"p'$i'@x\"}}}}' "
            ">out.$i 2>&1; echo $? >rc.$i) & done; wait",
            fresh.path(), kProcesses, tool);
        ASSERT_TRUE(testing_support::command_output(line));
        for (int i = 1; i <= kProcesses; ++i) {
            std::ifstream rc(fmt::format("{}/rc.{}", fresh.path(), i)), out(fmt::format("{}/out.{}", fresh.path(), i));
            const std::string code((std::istreambuf_iterator<char>(rc)), {}), text((std::istreambuf_iterator<char>(out)), {});
            EXPECT_EQ(code, "0\n") << "round " << round << ", process " << i << ": " << text;
        }
        EXPECT_EQ(query("SELECT COUNT(*) FROM pragma_table_info('user_settings')"), "27");
        EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "1");
    }
}
