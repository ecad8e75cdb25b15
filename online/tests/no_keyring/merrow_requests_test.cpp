// Keyed reads under the request rules, against the fake service. No secret service here: a key
// left in the column as clear text is what the credential rule reads.
#include "online/merrow_base.hpp"
#include "online/merrow_request.hpp"
#include "online/tests/merrow_fixture.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;

namespace {
// Both commands need the stored key, so the tests on a missing key and on a refused address loop
// over them. The name streamed after each check tells which of the two failed.
const char* const kKeyedCommands[] = {"merrow_get_status", "merrow_get_billing"};

TEST_F(MerrowTest, WithoutAKeyNothingIsSent) {
    for (const char* command : kKeyedCommands) EXPECT_EQ(error_of(app.invoke(command)), "not_connected") << command;
    EXPECT_TRUE(fake.requests().empty());
    // A keyed read with no key must not create a settings row as a side effect.
    EXPECT_EQ(key_column(), "no row");
}

TEST_F(MerrowTest, KeyedReadsCarryTheBearerKeyAndAnswerTheServiceJson) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    auto status = app.invoke("merrow_get_status");
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, json({{"connected", true}, {"email", "reporter@example.org"}, {"plan", "pro"}}));
    auto billing = app.invoke("merrow_get_billing");
    ASSERT_TRUE(billing) << billing.error();
    EXPECT_EQ((*billing)["billingUrl"], fake.base_url() + "/dashboard/settings/billing");

    auto seen = fake.requests();
    // The size is fixed with ASSERT because the loop indexes paths[] by the same i: a third
    // request would read past its two entries. The paths stand in the order of the two calls
    // above.
    ASSERT_EQ(seen.size(), 2u);
    const char* const paths[] = {"/api/v1/status", "/api/v1/billing"};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, "GET");
        EXPECT_EQ(seen[i].target, paths[i]);
        // header() answers an optional, so comparing it with a filled optional fails on an absent
        // header as well as on a wrong one.
        EXPECT_EQ(seen[i].header("Authorization"), std::optional<std::string>("Bearer " + std::string(fakes::FakeMerrow::kApiKey)));
        EXPECT_TRUE(seen[i].body.empty());
    }
}

// One scripted reply per case, with the whole result flattened to a text by error_of: "ok: " and
// the JSON for a success, the bare message for a failure. One comparison therefore covers both
// kinds.
TEST_F(MerrowTest, OutcomesOfAKeyedRead) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // Longer than the 220 characters an error message keeps, so the expected text drops the last
    // 80.
    const std::string text300(300, 't');
    // An empty outcome does not mean an empty message: it marks the case where only the "Network
    // error: " prefix is checked, since the rest is the transport's own wording.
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
    // Checked after all the cases, the 401 among them: a rejected key stays stored until something
    // else removes it.
    EXPECT_EQ(key_column(), fakes::FakeMerrow::kApiKey) << "no outcome clears the key";
}

TEST_F(MerrowTest, TheBaseAddressIsReadAnewAndJoinedWithOneSlash) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // With two slashes at the end of the base, plain joining would ask for "///api/v1/status"; the
    // target seen by the fake must start with exactly one.
    testing_support::ScopedEnv slashes("MERROW_BASE_URL", fake.base_url() + "//");
    ASSERT_TRUE(app.invoke("merrow_get_status"));
    EXPECT_EQ(fake.requests().at(0).target, "/api/v1/status");

    // The same app object is used again after the variable changes, so an address remembered from
    // the first read would still reach the fake and this check would fail.
    testing_support::ScopedEnv nowhere("MERROW_BASE_URL", "http://127.0.0.1:1");
    EXPECT_TRUE(error_of(app.invoke("merrow_get_status")).starts_with("Network error: ")) << "a closed port";
}

TEST_F(MerrowTest, TheKeyNeverTravelsInClear) {
    // The key has to be stored, otherwise the commands would end with "not_connected" before the
    // address is looked at.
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
    // The error text alone would not show that the request was held back; the fake's empty list
    // does.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(MerrowTest, AnEmptyKeyIsAKey) {
    // An empty text in the column differs from no row: the read goes ahead instead of answering
    // "not_connected".
    key_in_column("");
    fake.accept_key("");
    auto status = app.invoke("merrow_get_status");
    ASSERT_TRUE(status) << status.error();
    auto sent = fake.requests().at(0).header("Authorization");
    ASSERT_TRUE(sent);
    // "Bearer" is six characters. What follows is trimmed before comparing, so the check holds
    // whether or not the space before the empty key survives the transport.
    EXPECT_EQ(sent->substr(0, 6), "Bearer");
    EXPECT_EQ(platform::trim_white_space(sent->substr(6)), "");
}
// The service's size and pace are not trusted: an answer larger than any record it can hold ends
// the request, a server that drips its answer meets the request's deadline, and no failure text
// carries the key, even when the server sends it back.
TEST_F(MerrowTest, AKeyedReadIsBoundedInSizeTimeAndWords) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // Shortened so that the dripping case ends quickly: its 14-byte body at one byte per 500 ms
    // would take about 7 seconds, well past 1.5.
    online::set_merrow_request_time_limit(std::chrono::milliseconds(1500));
    const std::string key = fakes::FakeMerrow::kApiKey;
    struct Case { fakes::MerrowReply reply; std::string outcome; const char* proves; };
    const Case cases[] = {
        {{.status = 200, .endless = true}, "Network error: response body larger than 4194304 bytes", "an endless answer"},
        {{.status = 200, .body = R"({"plan":"pro"})", .drip = std::chrono::milliseconds(500)}, "Network error: request timed out: …",
         "two bytes a second"},
        {{.status = 500, .body = R"({"error":"no such key )" + key + R"("})"}, "Server error 500: no such key [redacted]",
         "the key echoed in the service's words"},
        {{.status = 500, .body = "Authorization: Bearer " + key}, "Server error 500: Authorization: Bearer [redacted]",
         "the key echoed in a text body"},
        {{.status = 500, .body = R"({"error":"Bearer \u006d\u006b_fake_device_key_123"})"}, "Server error 500: Bearer [redacted]",
         "the key echoed with \\u escapes"},
        {{.status = 500, .body = R"({"error":")" + std::string(400, 'e') + R"("})"}, "Server error 500: " + std::string(220, 'e'),
         "the service's words are cut too"},
    };
    for (const auto& c : cases) {
        fake.script("GET /api/v1/status", {c.reply});
        const auto started = std::chrono::steady_clock::now();
        const std::string outcome = error_of(app.invoke("merrow_get_status"));
        // An outcome ending in "…" is compared as a prefix. The character takes three bytes in
        // UTF-8, hence the size less 3.
        if (c.outcome.ends_with("…")) {
            EXPECT_TRUE(outcome.starts_with(c.outcome.substr(0, c.outcome.size() - 3))) << c.proves << ": " << outcome;
        } else {
            EXPECT_EQ(outcome, c.outcome) << c.proves;
        }
        // A wide margin over the 1.5 second limit: it catches a request that never ends without
        // failing on a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.proves;
        // Searched in every outcome, because the prefix comparison above says nothing about the
        // tail of the message.
        EXPECT_EQ(outcome.find(key), std::string::npos) << c.proves;
    }
    // the parser quotes what it read last: an unterminated text holding the key
    fake.script("GET /api/v1/status", {{200, "\"" + key}});
    const std::string parse = error_of(app.invoke("merrow_get_status"));
    EXPECT_TRUE(parse.starts_with("Parse error: ")) << parse;
    EXPECT_EQ(parse.find(key), std::string::npos) << parse;
    // The limit is set by a free function, not on the fixture, so the short one would outlast this
    // test. Only EXPECT checks stand before this line: a failed ASSERT would return early and skip
    // it.
    online::set_merrow_request_time_limit(std::chrono::seconds(60));
}

// The account card (status), the sync dialog (manifest and push) and the debug console all show
// the service's words: an echo of the key with "/" written "\/" is redacted in each.
TEST_F(MerrowTest, AnEscapedEchoOfTheKeyReachesNoPage) {
    // The slashes matter: JSON may write each as "\/", and then the raw answer does not contain
    // the key's own bytes.
    const std::string key = "mk/fake+key/1";
    key_in_column(key);
    // A raw string, so the backslashes reach the fake's answer as they are and vanish only when
    // the JSON is parsed.
    const std::string echo = R"({"error":"bad header","message":"Authorization: Bearer mk\/fake+key\/1"})";
    fake.script("GET /api/v1/status", {{400, echo}});
    fake.script("GET /api/v1/sync/manifest", {{400, echo}});
    // Two replies in order: the loop's push takes the 400, the push after the loop takes the 200.
    fake.script("POST /api/v1/sync/batch", {{400, echo}, {200, R"({"ok":true,"errors":[{"message":"Bearer mk\/fake+key\/1"}]})"}});
    for (const char* command : {"merrow_get_status", "merrow_run_initial_sync", "merrow_push_local_zevuzoreduz"})
        EXPECT_EQ(error_of(app.invoke(command)), "Server error 400: bad header \u2014 Authorization: Bearer [redacted]")
            << command;
    auto pushed = app.invoke("merrow_push_local_zevuzoreduz");
    ASSERT_TRUE(pushed) << pushed.error();
    // Looks for the part between the slashes, which reads the same whether or not the dump escapes
    // them.
    EXPECT_EQ(pushed->dump().find("fake+key"), std::string::npos) << "a successful answer is redacted too: " << pushed->dump();
}

// Without a keyring the approved key could not be kept: the pairing stops before it asks anything,
// so the user never approves for nothing.
TEST_F(MerrowTest, PairingWithoutAKeyringAsksForNothing) {
    install_opener();
    const std::string outcome = error_of(app.invoke("merrow_link_device", {{"deviceName", "Tavik on Linux"}}));
    // Only the start is compared; the reason after the colon comes from the desktop.
    EXPECT_TRUE(outcome.starts_with("Pairing needs the desktop's keyring (secret service) to keep this device's key, and "
                                    "it cannot be reached: "))
        << outcome;
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(opened().empty()) << "no browser page either";
}

// An override must name a host over http or https; removing it (the empty text) still works.
TEST_F(MerrowTest, TheBaseAddressOverrideMustNameAHost) {
    // The environment variable wins over the stored address, so it has to be unset for the
    // override to show.
    testing_support::ScopedEnv no_env("MERROW_BASE_URL", std::nullopt);
    for (const char* url : {"ftp://cloud.example", "cloud.example", "https://:443", "javascript:alert(1)"})
        EXPECT_EQ(error_of(app.invoke("merrow_set_base_url", {{"url", url}})),
                  std::string("Failed to set the cloud service address: not an http:// or https:// address of a host: ") + url)
            << url;
    // Four refused addresses later the production address is still the answer, so none of them was
    // stored.
    EXPECT_EQ(error_of(app.invoke("merrow_get_base_url")), "ok: \"" + online::merrow_production_url() + "\"");
    // The empty text stands last and removes the address stored just before it.
    for (const char* url : {"http://localhost:3000", "https://cloud.example/", ""})
        EXPECT_EQ(error_of(app.invoke("merrow_set_base_url", {{"url", url}})), "ok: null") << url;
}
}  // namespace
