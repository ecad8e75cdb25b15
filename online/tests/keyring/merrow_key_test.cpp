// The device key under the credential rule, with a private keyring (tests/support/with-keyring.sh).
#include <filesystem>

#include "online/tests/merrow_fixture.hpp"
#include "platform/log.hpp"
#include "store/paths.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;

namespace {
using fakes::FakeMerrow;

// Asks the keyring through the separate secret-tool program, so the tests compare the
// application's word with what was really kept. The entry is looked up by the database's canonical
// path, which ties it to this test's private home.
std::optional<std::string> keyring_entry() {
    auto db_path = store::resolve_db_path();
    if (!db_path) return std::nullopt;
    return testing_support::command_output(
        "secret-tool lookup application Kestrin user local_user column merrowApiKey database '" +
        std::filesystem::weakly_canonical(*db_path).string() + "' 2>/dev/null");
}

TEST_F(MerrowTest, AStoredKeyIsSentWhileTheColumnStaysNull) {
    // error_of turns a success into "ok: " and the reply's JSON, so "ok: null" means the command
    // succeeded with nothing to return.
    ASSERT_EQ(error_of(app.invoke("merrow_store_api_key", {{"key", FakeMerrow::kApiKey}})), "ok: null");
    EXPECT_EQ(key_column(), "NULL");
    EXPECT_EQ(keyring_entry(), std::optional<std::string>(FakeMerrow::kApiKey));
    EXPECT_EQ(error_of(app.invoke("merrow_get_api_key")), std::string("ok: \"") + FakeMerrow::kApiKey + "\"");
    // The status call is made for its request: the fake records it, and its header shows which key
    // was sent.
    ASSERT_TRUE(app.invoke("merrow_get_status"));
    EXPECT_EQ(fake.requests().back().header("Authorization"),
              std::optional<std::string>(std::string("Bearer ") + FakeMerrow::kApiKey));

    ASSERT_TRUE(app.invoke("merrow_store_api_key", {{"key", "mk_second"}}));
    EXPECT_EQ(error_of(app.invoke("merrow_get_status")), "unauthorized") << "a replaced key is what is sent";
    EXPECT_EQ(fake.requests().back().header("Authorization"), std::optional<std::string>("Bearer mk_second"));

    ASSERT_EQ(error_of(app.invoke("merrow_clear_api_key")), "ok: null");
    EXPECT_EQ(keyring_entry(), std::nullopt);
    // Counted after the key is gone, so an equal count below shows that "not_connected" was
    // answered without a request.
    const size_t sent = fake.requests().size();
    EXPECT_EQ(error_of(app.invoke("merrow_get_status")), "not_connected");
    EXPECT_EQ(fake.requests().size(), sent);
}

TEST_F(MerrowTest, DebugLogNeverHoldsTheKey) {
    testing_support::ScopedEnv debug("TAVIK_DEBUG", "1");
    testing_support::TempDir logs;
    const std::string log_file = logs.path() + "/tavik.log";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    install_opener(1);  // the pairing's warning line names the device page

    ASSERT_TRUE(app.invoke("merrow_store_api_key", {{"key", FakeMerrow::kApiKey}}));
    for (const char* command : {"merrow_get_status", "merrow_get_billing", "merrow_get_api_key"})
        EXPECT_TRUE(app.invoke(command)) << command;
    auto link = app.invoke("merrow_link_device");
    ASSERT_TRUE(link);
    // The fake answers the first poll as pending and hands over the key with the second, so the
    // key passes through a poll reply while the log is on.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(app.invoke("merrow_poll_link", {{"pollUrl", (*link)["pollUrl"]}}));
    // A scripted 500 takes the status command down its failure path too, where an error text could
    // reach the log.
    fake.script("GET /api/v1/status", {{500, "boom"}});
    EXPECT_FALSE(app.invoke("merrow_get_status"));

    const std::string log = testing_support::read_file(log_file);
    // An empty log would pass the key check below, so a line that must be there is looked for
    // first.
    EXPECT_NE(log.find("[merrow] Could not open system browser"), std::string::npos) << "the log was on";
    EXPECT_EQ(log.find(FakeMerrow::kApiKey), std::string::npos) << log;
}
}  // namespace
