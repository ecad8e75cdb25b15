// The device key while the private keyring (tests/support/with-keyring.sh) is locked, with no
// prompt to unlock it (no display), and while its daemon is stopped: every command says which,
// none reports a key, a disconnect or a pairing that did not happen, and none holds the window.
#include <chrono>
#include <functional>
#include <future>
#include <iostream>

#include "online/tests/merrow_fixture.hpp"
#include "platform/secrets.hpp"
#include "tests/support/keyring_control.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;
namespace keyring = testing_support::keyring;

namespace {
using fakes::FakeMerrow;
using Clock = std::chrono::steady_clock;

TEST_F(MerrowTest, ALockedKeyringIsSaidToBeLocked) {
    install_opener();
    ASSERT_EQ(error_of(app.invoke("merrow_store_api_key", {{"key", FakeMerrow::kApiKey}})), "ok: null");
    ASSERT_TRUE(keyring::lock());
    const std::string unreadable = "Could not read merrowApiKey from the desktop's keyring: the desktop's keyring is locked";
    struct Case { const char* command; json args; std::string outcome; const char* proves; };
    const Case cases[] = {
        {"merrow_get_api_key", json::object(), unreadable, "a locked key is no missing key"},
        {"merrow_get_status", json::object(), unreadable, "nor \"not_connected\""},
        {"merrow_get_sync_diagnostics", json::object(), unreadable, "the debug console is told too"},
        {"merrow_clear_api_key", json::object(),
         "This device is still connected: its key could not be removed from the desktop's keyring (the desktop's "
         "keyring is locked)",
         "no disconnect is reported while the key stays"},
        {"merrow_store_api_key", {{"key", "mk_other"}},
         "Could not save merrowApiKey in the secret service, so nothing was saved (the desktop's keyring is locked)",
         "an approval's key that cannot be kept is not taken for kept"},
        {"merrow_link_device", json::object(),
         "Pairing needs the desktop's keyring (secret service) to keep this device's key, and the desktop's keyring is "
         "locked",
         "the user is not sent to approve a key that could not be kept"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(app.invoke(c.command, c.args)), c.outcome) << c.proves;
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(opened().empty());

    ASSERT_TRUE(keyring::unlock());
    EXPECT_EQ(error_of(app.invoke("merrow_get_api_key")), std::string("ok: \"") + FakeMerrow::kApiKey + "\"")
        << "the key was neither removed nor replaced";
    EXPECT_EQ(key_column(), "NULL");
    EXPECT_EQ(error_of(app.invoke("merrow_clear_api_key")), "ok: null");
    EXPECT_EQ(error_of(app.invoke("merrow_get_api_key")), "ok: null") << "an unlocked keyring lets the disconnect happen";
}

// Runs one command as the shell does, from this thread standing in for the window's; the reply
// comes to `reply` (at once for an inline command).
bool dispatch(testing_support::Harness& app, const std::string& name, const json& args,
              std::function<void(Result<commands::Reply>)> reply) {
    return app.dispatcher().dispatch(name, commands::Payload(args), std::move(reply));
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The inline command's answer time on the window's thread, sent right after `first` (none: idle).
double inline_answer_ms(testing_support::Harness& app, const char* first, std::promise<std::string>* first_reply) {
    if (first) {
        EXPECT_TRUE(dispatch(app, first, json::object(), [first_reply](Result<commands::Reply> r) {
            first_reply->set_value(r ? "ok" : r.error());
        }));
    }
    const auto start = Clock::now();
    double answered = -1;
    EXPECT_TRUE(dispatch(app, "get_setting", {{"key", "merrow.initialSyncAt"}},
                         [&](Result<commands::Reply> r) { answered = r ? ms_since(start) : -2; }));
    EXPECT_GE(answered, 0) << "an inline command answers within its dispatch";
    return answered;
}

TEST_F(MerrowTest, AKeyringThatDoesNotAnswerHoldsNoWindow) {
    ASSERT_TRUE(app.invoke("merrow_store_api_key", {{"key", FakeMerrow::kApiKey}}));
    // The first read of the settings table makes it, off the window's thread; the later ones are inline.
    ASSERT_TRUE(app.invoke("get_setting", {{"key", "merrow.initialSyncAt"}}));
    const double idle = inline_answer_ms(app, nullptr, nullptr);
    keyring::Stopped stopped;
    ASSERT_TRUE(stopped);

    // The window's thread answers the next command while the keyring is still being asked.
    std::promise<std::string> key_reply;
    auto key_reply_seen = key_reply.get_future();
    const auto asked = Clock::now();
    const double queued = inline_answer_ms(app, "merrow_get_api_key", &key_reply);
    EXPECT_EQ(key_reply_seen.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "answered before the keyring call came back";
    EXPECT_EQ(key_reply_seen.get(), "Could not read merrowApiKey from the desktop's keyring: the keyring did not answer");
    const double bounded = ms_since(asked);
    std::cout << "[ figure ] inline command answered in " << queued << " ms behind a call to a stopped keyring, "
              << idle << " ms idle; the keyring call failed after " << bounded << " ms (bound "
              << platform::secrets::answer_limit().count() << " ms)\n";

    struct Case { const char* command; json args; std::string outcome; };
    const Case cases[] = {
        {"merrow_get_status", json::object(), "Could not read merrowApiKey from the desktop's keyring: the keyring did not answer"},
        {"get_user_settings", json::object(), "Could not read replicateToken from the desktop's keyring: the keyring did not answer"},
        {"merrow_store_api_key", {{"key", "mk_other"}},
         "Could not save merrowApiKey in the secret service, so nothing was saved (the keyring did not answer)"},
        {"merrow_clear_api_key", json::object(),
         "This device is still connected: its key could not be removed from the desktop's keyring (the keyring did not "
         "answer)"},
        {"merrow_link_device", json::object(),
         "Pairing needs the desktop's keyring (secret service) to keep this device's key, and the keyring did not answer"},
    };
    for (const auto& c : cases) {
        const auto started = Clock::now();
        EXPECT_EQ(error_of(app.invoke(c.command, c.args)), c.outcome) << c.command;
        // One bound per command, never the bus's 25 s per message.
        EXPECT_LT(ms_since(started), 2.0 * platform::secrets::answer_limit().count() + 1000) << c.command;
    }
    EXPECT_TRUE(fake.requests().empty());
}
}  // namespace
