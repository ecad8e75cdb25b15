// Runs with an unreachable session bus (tests/support/without-secret-service.sh).
#include <gtest/gtest.h>

#include "platform/secrets.hpp"

namespace secrets = platform::secrets;

TEST(SecretsWithoutService, EveryOperationFailsWithoutTheSecretInItsText) {
    const secrets::EntryKey key{"app.kestrin.Test", {{"name", "x"}}};
    // A distinctive text, so finding it in an error can only mean that the secret leaked into it.
    const std::string secret = "r8_secret_value";
    struct Case { const char* what; std::string error; };
    // The calls run while the table is built, and error() is taken without checking the outcome
    // first, so this relies on each one failing.
    const Case cases[] = {
        {"store", secrets::store(key, "test entry", secret).error().text},
        {"read", secrets::read(key).error().text},
        {"remove", secrets::remove(key).error().text},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.error.starts_with("secret service: ")) << c.what << ": " << c.error;
        EXPECT_EQ(c.error.find(secret), std::string::npos) << c.what;
    }
}
