/*
 * Checks how tokens from the environment show up in the status command's reply and in the start-up
 * log. Each case sets the variables for its own scope and works in a temporary home, where the
 * test itself stores no token.
 */
#include <gtest/gtest.h>

#include "pipeline/hooks.hpp"
#include "replicate_fixture.hpp"

using namespace replicate_tests;
using fakes::ScopedEnv;

TEST(ReplicateConfigStatus, SourceAndFlags) {
    testing_support::TempHome home;
    testing_support::Harness h;
    struct Case { std::optional<std::string> env, hf; const char* reply; };
    const Case cases[] = {
        // an environment token counts after trimming, and is then the source
        {"  r8_tok  ", std::nullopt, R"({"configured":true,"hfConfigured":false,"source":"env"})"},
        // blank or unset: nothing configured
        {"   ", std::nullopt, R"({"configured":false,"hfConfigured":false,"source":"none"})"},
        {std::nullopt, "hf_tok", R"({"configured":false,"hfConfigured":true,"source":"none"})"},
        {std::nullopt, " \t", R"({"configured":false,"hfConfigured":false,"source":"none"})"},
    };
    for (const auto& c : cases) {
        // Both variables are set in every case, even to "unset", so that tokens on the machine
        // running the tests cannot change the outcome.
        ScopedEnv token("REPLICATE_API_TOKEN", c.env);
        ScopedEnv hf("HF_TOKEN", c.hf);
        auto r = h.invoke("get_replicate_config_status");
        ASSERT_TRUE(r) << r.error();
        // Compared as text, so the order of the keys counts as well as their values.
        EXPECT_EQ(platform::dump_json(*r), c.reply) << c.env.value_or("(unset)");
    }
}

TEST(ReplicateConfigStatus, StartUpLogLine) {
    log_file();
    testing_support::TempHome home;
    {
        ScopedEnv token("REPLICATE_API_TOKEN", "r8_secret_tok");
        pipeline::log_replicate_config_status();
    }
    {
        ScopedEnv token("REPLICATE_API_TOKEN", std::nullopt);
        pipeline::log_replicate_config_status();
    }
    std::string log = log_text();
    // The newline in the expected text pins the end of the line, so a longer source name would not
    // match.
    EXPECT_NE(log.find("[tavik:env] Replicate token configured=true source=env\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[tavik:env] Replicate token configured=false source=none\n"), std::string::npos) << log;
    // The token's value must not reach the log, only the fact that one is set.
    EXPECT_EQ(log.find("r8_secret_tok"), std::string::npos);
}
