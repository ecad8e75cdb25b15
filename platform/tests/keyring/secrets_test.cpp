// Runs inside a private bus with a fresh unlocked keyring (tests/support/with-keyring.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/secrets.hpp"
#include "tests/support/keyring_control.hpp"
#include "tests/support/test_env.hpp"

using platform::secrets::EntryKey;
namespace secrets = platform::secrets;

namespace {
EntryKey key_for(const std::string& name) {
    return {"app.kestrin.Test", {{"application", "kestrin-test"}, {"name", name}}};
}

// What the desktop's own tool finds under the key's attributes (no schema), or nullopt.
std::optional<std::string> secret_tool_lookup(const std::string& name) {
    return testing_support::command_output("secret-tool lookup application kestrin-test name '" + name + "'");
}
}  // namespace

TEST(SecretsWithKeyring, StoredSecretReadsBackExactly) {
    struct Case { const char* name; std::string secret; };
    const Case cases[] = {
        {"plain", "r8_abc123"},                    // an ordinary token
        {"empty", ""},                              // the empty text is a secret, not "no entry"
        {"blanks", "  padded\t"},                   // white space is kept, never trimmed
        {"unicode", "cl\xC3\xA9 \xE2\x9C\x93"},    // UTF-8 survives the round trip
        {"multiline", "line one\nline two\n"},      // line feeds are part of the secret
        {"long", std::string(4096, 'k')},           // no length limit of our own
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(secrets::store(key_for(c.name), "test entry", c.secret)) << c.name;
        auto back = secrets::read(key_for(c.name));
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, std::optional<std::string>(c.secret)) << c.name;
        EXPECT_EQ(secret_tool_lookup(c.name), std::optional<std::string>(c.secret)) << c.name;
    }
}

TEST(SecretsWithKeyring, EntriesAreFoundByEveryAttribute) {
    ASSERT_TRUE(secrets::store(key_for("a"), "test entry", "first"));
    struct Case { EntryKey key; std::optional<std::string> expected; };
    const Case cases[] = {
        {key_for("a"), "first"},                                                     // same attributes: found
        {key_for("b"), std::nullopt},                                                // one value differs: another entry
        {{"app.kestrin.Other", key_for("a").attributes}, std::nullopt},             // another schema: not ours
    };
    for (const auto& c : cases) {
        auto got = secrets::read(c.key);
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(SecretsWithKeyring, StoreReplacesAndRemoveDeletes) {
    ASSERT_TRUE(secrets::store(key_for("t"), "test entry", "old"));
    ASSERT_TRUE(secrets::store(key_for("t"), "test entry", "new"));
    EXPECT_EQ(*secrets::read(key_for("t")), std::optional<std::string>("new"));

    ASSERT_TRUE(secrets::remove(key_for("t")));
    EXPECT_EQ(*secrets::read(key_for("t")), std::nullopt);
    EXPECT_EQ(secret_tool_lookup("t"), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_TRUE(secrets::remove(key_for("t")));
    EXPECT_TRUE(secrets::remove(key_for("never")));
}

namespace {
using Kind = secrets::Error::Kind;

template <class T>
std::optional<Kind> kind_of(const secrets::Outcome<T>& outcome) {
    if (outcome) return std::nullopt;
    return outcome.error().kind;
}
}  // namespace

// Without a prompt to unlock it (no display here), a locked keyring says so: its entries neither
// read as none nor count as removed, and nothing is stored in it.
TEST(SecretsWithKeyring, ALockedKeyringSaysSoAndKeepsItsEntries) {
    ASSERT_TRUE(secrets::store(key_for("kept"), "test entry", "still here"));
    ASSERT_TRUE(testing_support::keyring::lock());
    struct Case { const char* what; std::optional<Kind> kind; };
    const Case cases[] = {
        {"read", kind_of(secrets::read(key_for("kept")))},
        {"remove", kind_of(secrets::remove(key_for("kept")))},
        {"store", kind_of(secrets::store(key_for("new"), "test entry", "x"))},
        {"check", kind_of(secrets::check_writable())},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind, Kind::Locked) << c.what;
    EXPECT_EQ(secrets::read(key_for("kept")).error().text, "the desktop's keyring is locked");
    EXPECT_EQ(*secrets::read(key_for("never")), std::nullopt) << "no entry at all is still none, locked or not";

    ASSERT_TRUE(testing_support::keyring::unlock());
    EXPECT_EQ(*secrets::read(key_for("kept")), std::optional<std::string>("still here")) << "the removal did not happen";
    EXPECT_EQ(*secrets::read(key_for("new")), std::nullopt) << "the store did not happen";
    EXPECT_TRUE(secrets::check_writable());
}

// A service that takes requests and never answers costs each call the bound, not the bus's 25 s,
// and is asked again normally once it answers.
TEST(SecretsWithKeyring, AServiceThatDoesNotAnswerFailsWithinTheBound) {
    ASSERT_TRUE(secrets::store(key_for("kept"), "test entry", "still here"));
    secrets::set_answer_limit(std::chrono::milliseconds(400));
    {
        testing_support::keyring::Stopped stopped;
        ASSERT_TRUE(stopped);
        struct Case { const char* what; std::function<std::optional<Kind>()> call; };
        const Case cases[] = {
            {"read", [] { return kind_of(secrets::read(key_for("kept"))); }},
            {"store", [] { return kind_of(secrets::store(key_for("kept"), "test entry", "other")); }},
            {"remove", [] { return kind_of(secrets::remove(key_for("kept"))); }},
            {"check", [] { return kind_of(secrets::check_writable()); }},
        };
        for (const auto& c : cases) {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(c.call(), Kind::NoAnswer) << c.what;
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.what;
        }
        EXPECT_EQ(secrets::read(key_for("kept")).error().text, "the keyring did not answer");
    }
    secrets::set_answer_limit(std::chrono::seconds(3));
    auto back = secrets::read(key_for("kept"));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_TRUE(*back == std::optional<std::string>("still here") || *back == std::optional<std::string>("other"))
        << "a request the stopped service took may still be carried out when it runs again";
}

// A service that takes a second over each answer is waited for as long as it keeps answering: the
// bound is on each answer, not on the whole request of several messages.
TEST(SecretsWithKeyring, AServiceThatAnswersSlowlyIsReadSuccessfully) {
    ASSERT_TRUE(secrets::store(key_for("slow"), "test entry", "patient"));
    secrets::set_answer_limit(std::chrono::milliseconds(2500));
    {
        testing_support::keyring::SlowAnswers slow(std::chrono::seconds(1));
        auto back = secrets::read(key_for("slow"));
        ASSERT_TRUE(back) << back.error().text << " after " << slow.delayed() << " late answers";
        EXPECT_EQ(*back, std::optional<std::string>("patient"));
        EXPECT_GE(slow.delayed(), 3) << "the read takes several answers, together longer than the bound";
    }
    secrets::set_answer_limit(std::chrono::seconds(3));
}
