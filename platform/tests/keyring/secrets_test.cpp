// Runs inside a private bus with a fresh unlocked keyring (tests/support/with-keyring.sh).
#include <gtest/gtest.h>

#include "platform/secrets.hpp"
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
        ASSERT_TRUE(back) << back.error();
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
        ASSERT_TRUE(got) << got.error();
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
