#include <gtest/gtest.h>

#include "pipeline/tests/replicate_fixture.hpp"

using namespace replicate_tests;
using fakes::FakeReplicate;
using testing_support::ScopedEnv;

namespace {
void store_tokens(testing_support::Harness& h, json replicate, json hf) {
    auto r = h.invoke("update_user_settings", {{"settings", {{"replicateToken", replicate}, {"hfToken", hf}}}});
    ASSERT_TRUE(r) << r.error();
}
}  // namespace

TEST(StoredToken, ConfigStatusNamesItsSource) {
    testing_support::TempHome home;
    testing_support::Harness h;
    struct Case { json stored, stored_hf; std::optional<std::string> env; const char* reply; };
    const Case cases[] = {
        // a stored token is the source whatever the environment holds
        {"r8_stored", nullptr, "r8_env", R"({"configured":true,"hfConfigured":false,"source":"db"})"},
        {"r8_stored", "hf_stored", std::nullopt, R"({"configured":true,"hfConfigured":true,"source":"db"})"},
        // a blank stored token gives way to the environment, with its surrounding spaces
        {"   ", nullptr, "  r8_env  ", R"({"configured":true,"hfConfigured":false,"source":"env"})"},
        // neither
        {nullptr, nullptr, std::nullopt, R"({"configured":false,"hfConfigured":false,"source":"none"})"},
    };
    for (const auto& c : cases) {
        store_tokens(h, c.stored, c.stored_hf);
        ScopedEnv env("REPLICATE_API_TOKEN", c.env);
        auto r = h.invoke("get_replicate_config_status");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(platform::dump_json(*r), c.reply) << c.stored;
    }
}

TEST(StoredToken, IsWhatEveryRequestCarries) {
    testing_support::TempHome home;
    FakeReplicate fake("r8_stored");
    ScopedEnv base("REPLICATE_API_BASE_URL", fake.base_url());
    ScopedEnv env("REPLICATE_API_TOKEN", "r8_env_ignored");
    ScopedEnv hf_env("HF_TOKEN", std::nullopt);
    testing_support::Harness h;
    store_tokens(h, "r8_stored", "hf_stored");
    fake.script_model_runs({{"succeeded", "ok"}});

    auto created = h.invoke("create_replicate_prediction",
                            {{"audioUrl", "https://x/a.mp3"}, {"modelVersion", "v"}, {"apiToken", ""}, {"hfToken", ""},
                             {"prompt", ""}});
    ASSERT_TRUE(created) << created.error();
    ASSERT_TRUE(h.invoke("get_replicate_prediction", {{"predictionId", (*created)["id"]}}));
    ASSERT_TRUE(h.invoke("run_replicate_llm", {{"systemPrompt", "s"}, {"userText", "u"}}));
    auto requests = fake.requests();
    ASSERT_GE(requests.size(), 4u);
    for (const auto& r : requests) EXPECT_EQ(r.header("Authorization"), "Token r8_stored") << r.path;
    EXPECT_EQ(json::parse(requests[0].body)["input"]["huggingface_access_token"], "hf_stored");
}

TEST(StoredToken, EnvironmentFallbackSavedBackStaysUnstored) {
    testing_support::TempHome home;
    ScopedEnv env("REPLICATE_API_TOKEN", "r8_env");
    testing_support::Harness h;
    auto source = [&h] { return (*h.invoke("get_replicate_config_status"))["source"]; };

    // the record as read, sent back with one other setting changed (as the preset store does)
    auto read = h.invoke("get_user_settings");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ((*read)["replicateToken"], "r8_env");
    json settings = *read;
    settings["courtFormatPresetsJson"] = nullptr;
    settings["email"] = "a@b.c";
    ASSERT_TRUE(h.invoke("update_user_settings", {{"settings", settings}}));
    EXPECT_EQ(source(), "env");
    {
        // nothing was stored: a new environment value is what the reader sees
        ScopedEnv changed("REPLICATE_API_TOKEN", "r8_env_changed");
        EXPECT_EQ((*h.invoke("get_user_settings"))["replicateToken"], "r8_env_changed");
    }
    EXPECT_EQ((*h.invoke("get_user_settings"))["email"], "a@b.c");

    // a token of the user's own is stored, and then wins over the environment
    settings["replicateToken"] = "r8_typed";
    ASSERT_TRUE(h.invoke("update_user_settings", {{"settings", settings}}));
    EXPECT_EQ(source(), "db");
    EXPECT_EQ((*h.invoke("get_user_settings"))["replicateToken"], "r8_typed");

    // once stored, sending the environment's value is the user's choice and is stored too
    settings["replicateToken"] = "r8_env";
    ASSERT_TRUE(h.invoke("update_user_settings", {{"settings", settings}}));
    EXPECT_EQ(source(), "db");
}
