// Clearing the local database when no secret service can be reached.
#include "store/tests/fixtures.hpp"
#include "store/tests/user_settings_fixture.hpp"

using settings_test::SettingsTest;
using store_fixtures::outcome;

TEST_F(SettingsTest, ClearingWithoutSecretServiceClearsTheDatabaseAndSaysTheCredentialsRemain) {
    store_fixtures::insert_transcript("t-1");
    // Plain SQL fills the row, so the setup does not need the keyring that this test runs without.
    sql("INSERT INTO user_settings (id, userId, email) VALUES ('r', 'local_user', 'court@example.org');");

    // Done, with a warning: the database is gone however the keyring answers.
    auto cleared = app.invoke("clear_local_database");
    // An unreachable keyring still counts as success: the answer is an object with a warning
    // instead of null.
    ASSERT_TRUE(cleared) << cleared.error();
    // Only this beginning is compared, since the reason that follows comes from the failed keyring
    // access.
    const std::string prefix =
        "The local database was cleared, but the stored credentials could not be removed from the desktop's keyring "
        "(secret service): ";
    // The type is asserted first because get<std::string>() throws on anything but a string.
    ASSERT_TRUE(cleared->is_object() && (*cleared)["warning"].is_string()) << cleared->dump();
    EXPECT_TRUE((*cleared)["warning"].get<std::string>().starts_with(prefix)) << cleared->dump();
    EXPECT_EQ(outcome(app.invoke("get_all_zevuzoreduz")), "[]");
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM audio_chunks"), "0") << "the schema is made all the same";
    EXPECT_EQ(query("SELECT COUNT(*) FROM waveform_peaks"), "0");
}
