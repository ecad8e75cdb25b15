// Keyed reads under the request rules, against the fake service. No secret service here: a key
// left in the column as clear text is what the credential rule reads.
#include "online/tests/merrow_fixture.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;

namespace {
const char* const kKeyedCommands[] = {"merrow_get_status", "merrow_get_billing"};

TEST_F(MerrowTest, WithoutAKeyNothingIsSent) {
    for (const char* command : kKeyedCommands) EXPECT_EQ(error_of(app.invoke(command)), "not_connected") << command;
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(key_column(), "no row");
}

TEST_F(MerrowTest, KeyedReadsCarryTheBearerKeyAndAnswerTheServiceJson) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    auto status = app.invoke("merrow_get_status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, json({{"connected", true}, {"email", "reporter@example.org"}, {"plan", "pro"}}));
    auto billing = app.invoke("merrow_get_billing");
    ASSERT_TRUE(billing) << billing.error();
    EXPECT_EQ((*billing)["billingUrl"], fake.base_url() + "/dashboard/settings/billing");

    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    const char* const paths[] = {"/api/v1/status", "/api/v1/billing"};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, "GET");
        EXPECT_EQ(seen[i].target, paths[i]);
        EXPECT_EQ(seen[i].header("Authorization"), std::optional<std::string>("Bearer " + std::string(fakes::FakeMerrow::kApiKey)));
        EXPECT_TRUE(seen[i].body.empty());
    }
}

TEST_F(MerrowTest, OutcomesOfAKeyedRead) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    const std::string text300(300, 't');
    struct Case { fakes::MerrowReply reply; std::string outcome; const char* proves; };
    const Case cases[] = {
        {{500, R"({"error":"boom","message":"bad"})"}, "Server error 500: boom \u2014 bad", "the service's words"},
        {{500, text300}, "Server error 500: " + text300.substr(0, 220), "a text body as a 220-character snippet"},
        {{500, ""}, "Server error 500: (empty response body \u2014 deploy latest apps/online or inspect server/proxy logs)",
         "an empty body"},
        {{401, R"({"error":"boom","message":"bad"})"}, "unauthorized", "401 whatever the body"},
        {{403, R"({"error":"forbidden","message":"Plan lapsed"})"}, "Server error 403: forbidden \u2014 Plan lapsed",
         "403 is an ordinary error"},
        {{200, "<html>hello</html>"}, "Parse error: expected value at line 1 column 1", "an HTML page"},
        {{200, ""}, "Parse error: EOF while parsing a value at line 1 column 0", "an empty success"},
        {{200, "[1,2]"}, "ok: [1,2]", "an array is the reply"},
        {{200, "42"}, "ok: 42", "a bare number is the reply"},
        {{200, R"({"z":1,"unknown":{"a":[]}})"}, R"(ok: {"unknown":{"a":[]},"z":1})", "every member reaches the interface"},
        {{200, R"({"plan":"pro"})", true}, "", "a connection dropped mid-answer"},
    };
    for (const auto& c : cases) {
        fake.script("GET /api/v1/status", {c.reply});
        const std::string outcome = error_of(app.invoke("merrow_get_status"));
        if (c.outcome.empty()) EXPECT_TRUE(outcome.starts_with("Network error: ")) << c.proves << ": " << outcome;
        else EXPECT_EQ(outcome, c.outcome) << c.proves;
    }
    EXPECT_EQ(key_column(), fakes::FakeMerrow::kApiKey) << "no outcome clears the key";
}

TEST_F(MerrowTest, TheBaseAddressIsReadAnewAndJoinedWithOneSlash) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    testing_support::ScopedEnv slashes("MERROW_BASE_URL", fake.base_url() + "//");
    ASSERT_TRUE(app.invoke("merrow_get_status"));
    EXPECT_EQ(fake.requests().at(0).target, "/api/v1/status");

    testing_support::ScopedEnv nowhere("MERROW_BASE_URL", "http://127.0.0.1:1");
    EXPECT_TRUE(error_of(app.invoke("merrow_get_status")).starts_with("Network error: ")) << "a closed port";
}

TEST_F(MerrowTest, TheKeyNeverTravelsInClear) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // The fake's own port under a name that is not a loopback name: only the guard keeps it away.
    const std::string port = fake.base_url().substr(fake.base_url().rfind(':') + 1);
    for (const std::string& base : {"http://[::ffff:127.0.0.1]:" + port, std::string("http://cloud.example.invalid")}) {
        testing_support::ScopedEnv env("MERROW_BASE_URL", base);
        for (const char* command : kKeyedCommands)
            EXPECT_EQ(error_of(app.invoke(command)),
                      "Network error: The cloud service address must be an https:// address (plain http:// only for a "
                      "loopback host): " + base)
                << command;
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(MerrowTest, AnEmptyKeyIsAKey) {
    key_in_column("");
    fake.accept_key("");
    auto status = app.invoke("merrow_get_status");
    ASSERT_TRUE(status) << status.error();
    auto sent = fake.requests().at(0).header("Authorization");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->substr(0, 6), "Bearer");
    EXPECT_EQ(platform::trim_white_space(sent->substr(6)), "");
}
}  // namespace
