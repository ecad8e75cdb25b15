// Clearing the local database when no secret service can be reached.
#include "store/tests/fixtures.hpp"
#include "store/tests/user_settings_fixture.hpp"

using settings_test::SettingsTest;
using store_fixtures::outcome;

TEST_F(SettingsTest, ClearingWithoutSecretServiceClearsTheDatabaseAndSaysTheCredentialsRemain) {
    store_fixtures::insert_transcript("t-1");
    sql("INSERT INTO user_settings (id, userId, email) VALUES ('r', 'local_user', 'court@example.org');");

    auto cleared = app.invoke("clear_local_database");
    const std::string prefix =
        "error: The local database was cleared, but the stored credentials could not be removed from the secret "
        "service: ";
    EXPECT_EQ(outcome(cleared).substr(0, prefix.size()), prefix) << outcome(cleared);
    EXPECT_EQ(outcome(app.invoke("get_all_zevuzoreduz")), "[]");
    EXPECT_EQ(query("SELECT COUNT(*) FROM user_settings"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM audio_chunks"), "0") << "the schema is made all the same";
    EXPECT_EQ(query("SELECT COUNT(*) FROM waveform_peaks"), "0");
}
