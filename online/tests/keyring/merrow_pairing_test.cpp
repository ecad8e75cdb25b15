// Device pairing against the fake service, with a stand-in browser opener and a private keyring
// (pairing keeps the device key there).
#include <fstream>

#include "online/tests/merrow_fixture.hpp"
#include "platform/log.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;

namespace {
using fakes::FakeMerrow;

// The poll address a pairing should answer with: the desktop poll path and the fake's code on the
// given base.
std::string poll_address(const std::string& base) {
    return base + "/api/auth/desktop/poll?code=" + FakeMerrow::kCode;
}

// Four pairings differ only in the deviceName argument. A missing or null name leaves the member
// out of the body, while an empty or padded one is sent exactly as given.
TEST_F(MerrowTest, LinkPostsTheNameRewritesThePollAddressAndOpensTheDevicePage) {
    install_opener();
    key_in_column(FakeMerrow::kApiKey);  // stored, yet never sent by the pairing
    struct Case { json args; std::string body; const char* proves; };
    const Case cases[] = {
        {json::object(), "{}", "no name: an empty object"},
        {{{"deviceName", nullptr}}, "{}", "null is no name"},
        {{{"deviceName", ""}}, R"({"deviceName":""})", "an empty name is sent"},
        {{{"deviceName", " Court 3 laptop "}}, R"({"deviceName":" Court 3 laptop "})", "the name untrimmed"},
    };
    for (const auto& c : cases) {
        // The ordered reply keeps its members as the command wrote them, so comparing the dumps
        // also checks their order; a plain json object would sort the keys and hide a change.
        auto reply = app.invoke_ordered("merrow_link_device", c.args);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->dump(), platform::ordered_json({{"code", FakeMerrow::kCode},
                                                         {"pollUrl", poll_address(fake.base_url())},
                                                         {"expiresAt", FakeMerrow::kExpiresAt}})
                                     .dump())
            << "keys in declared order; the development poll address moved onto the base";
        auto sent = fake.requests().back();
        EXPECT_EQ(sent.method + " " + sent.target, "POST /api/auth/desktop/link");
        EXPECT_EQ(sent.body, c.body) << c.proves;
        EXPECT_EQ(sent.header("Content-Type"), std::optional<std::string>("application/json"));
        // The column holds a key since the start of the test, so a missing header means the
        // pairing left it out, not that there was none to send.
        EXPECT_FALSE(sent.header("Authorization")) << c.proves;
    }
    const std::string page = fake.base_url() + "/settings/devices?code=" + FakeMerrow::kCode;
    // The opener adds one line per call to the same log, so four pairings must leave four equal
    // lines: one opening each, no more.
    EXPECT_EQ(opened(), std::vector<std::string>(std::size(cases), page));
}

// Each answer is unfit in one way, and the link command must fail before the browser is opened.
// The opener is installed all the same, so that an unwanted opening would be recorded.
TEST_F(MerrowTest, AnUnfitLinkAnswerFailsAndOpensNothing) {
    install_opener();
    struct Case { fakes::MerrowReply reply; std::string part; const char* proves; };
    const Case cases[] = {
        {{200, R"({"code":"A","pollUrl":"/p"})"}, "Parse error: missing field `expiresAt`", "a missing member"},
        {{200, R"({"code":"A","pollUrl":"/p","expiresAt":5})"},
         "Parse error: invalid type: integer `5`, expected a string", "a member of another type"},
        {{200, R"({"code":"A","pollUrl":"/p","expiresAt":null})"}, "Parse error: invalid type: null, expected a string",
         "null is another type"},
        {{200, R"({"code":"A","code":"B","pollUrl":"/p","expiresAt":"t"})"}, "Parse error: duplicate field `code`",
         "a repeated member"},
        {{200, R"(["A"])"}, "Parse error: invalid type: sequence, expected struct MerrowLinkResponse", "not an object"},
        {{200, "{"}, "Parse error: EOF while parsing an object", "not JSON"},
        {{401, R"({"error":"unauthorized"})"}, "Server error 401: unauthorized", "401 is no \"unauthorized\" here"},
    };
    for (const auto& c : cases) {
        fake.script("POST /api/auth/desktop/link", {c.reply});
        // A success would read "ok: ..." here and match none of the expected heads, so this one
        // text checks both the failure and its wording.
        const std::string outcome = error_of(app.invoke("merrow_link_device"));
        // Only the head is compared, which leaves open any detail the message adds after it; the
        // full outcome is printed when the check fails.
        EXPECT_TRUE(outcome.starts_with(c.part)) << c.proves << ": " << outcome;
    }
    // The opener's log is created by its first call. With no call there is no file, and opened()
    // returns an empty list.
    EXPECT_TRUE(opened().empty());
}

// The opener exits with 3, yet the pairing still succeeds and returns its code. The warning must
// name the exit status and the full device page, since that address is what the user has to visit
// by hand.
TEST_F(MerrowTest, ABrowserThatCannotOpenIsOnlyAWarning) {
    install_opener(3);
    testing_support::TempDir logs;
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, logs.path() + "/tavik.log"));
    auto reply = app.invoke("merrow_link_device");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["code"], FakeMerrow::kCode);
    const std::string page = fake.base_url() + "/settings/devices?code=" + FakeMerrow::kCode;
    EXPECT_NE(testing_support::read_file(logs.path() + "/tavik.log")
                  .find("[merrow] Could not open system browser: xdg-open exited unsuccessfully (exit status: 3). "
                        "User will need to visit " + page + " manually."),
              std::string::npos);
}

// Follows one pairing through both commands: the address answered by the link call is handed to
// the poll unchanged, and two polls lead from pending to approved with the key.
TEST_F(MerrowTest, PollFollowsThePairingToItsKey) {
    key_in_column("mk_other");
    auto link = app.invoke("merrow_link_device");
    ASSERT_TRUE(link) << link.error();
    const json poll_args = {{"pollUrl", (*link)["pollUrl"]}};
    // The order matters: the fake moves from pending to approved between the two calls. A pending
    // reply still carries apiKey, as null.
    for (const char* expected : {R"({"status":"pending","apiKey":null})",
                                 R"({"status":"approved","apiKey":"mk_fake_device_key_123"})"}) {
        auto reply = app.invoke_ordered("merrow_poll_link", poll_args);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->dump(), expected);
    }
    // Covers the link request as well as both polls: the other key in the column must not go out
    // with any of them.
    for (const auto& sent : fake.requests()) EXPECT_FALSE(sent.header("Authorization")) << sent.target;
    EXPECT_EQ(fake.requests().back().target, std::string("/api/auth/desktop/poll?code=") + FakeMerrow::kCode);
}

// Covers poll answers one by one. A reply without a key gives apiKey null, and unknown members are
// dropped. The "ok: " texts list apiKey before status because invoke returns plain json with
// sorted keys, unlike the ordered reply in the test above.
TEST_F(MerrowTest, PollAnswers) {
    const json args = {{"pollUrl", poll_address(fake.base_url())}};
    struct Case { fakes::MerrowReply reply; std::string outcome; const char* proves; };
    const Case cases[] = {
        {{200, R"({"status":"expired"})"}, R"(ok: {"apiKey":null,"status":"expired"})", "no key member"},
        {{200, R"({"status":"consumed","apiKey":null,"extra":1})"}, R"(ok: {"apiKey":null,"status":"consumed"})",
         "a null key; other members ignored"},
        {{200, R"({"apiKey":"k"})"}, "Parse error: missing field `status`", "no status"},
        {{200, R"({"status":"approved","apiKey":7})"}, "Parse error: invalid type: integer `7`, expected a string",
         "a key of another type"},
        {{401, ""}, "Server error 401: (empty response body \u2014 deploy latest apps/online or inspect server/proxy logs)",
         "401 is the HTTP error text"},
        {{200, R"({"status":"pending"})", true}, "Network error: ", "a dropped connection"},
    };
    for (const auto& c : cases) {
        // The answer is scripted anew before each call, so one case's reply is paired with one
        // poll.
        fake.script("GET /api/auth/desktop/poll", {c.reply});
        EXPECT_TRUE(error_of(app.invoke("merrow_poll_link", args)).starts_with(c.outcome)) << c.proves;
    }
}

TEST_F(MerrowTest, PollRefusesAddressesBeforeSending) {
    const std::string port = fake.base_url().substr(fake.base_url().rfind(':') + 1);
    struct Case { std::string url; const char* proves; };
    const Case cases[] = {
        {"/api/auth/desktop/poll?code=A", "a relative reference: libcurl would guess a scheme"},
        {"127.0.0.1:" + port + "/api/auth/desktop/poll", "no scheme at all"},
        {"", "empty"},
        {"ftp://127.0.0.1:" + port + "/poll", "another scheme"},
        {"http://[::ffff:127.0.0.1]:" + port + "/poll", "plain http to a name that is not loopback: the key would travel in clear"},
        {"http://poll.example.invalid/poll", "plain http off loopback"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(error_of(app.invoke("merrow_poll_link", {{"pollUrl", c.url}})).starts_with("Network error: "))
            << c.proves;
    // A failed attempt to connect could also read "Network error: ", so the text alone does not
    // prove a refusal; the fake's empty request list shows that nothing reached it.
    EXPECT_TRUE(fake.requests().empty());
}

// The pairing's answer leads to the key: it is asked for only where a key may travel.
TEST_F(MerrowTest, PairingNeedsASafeBaseAddress) {
    // Replaces the fixture's address for one round. The application is already built by then, so
    // the command has to read the variable when it runs, and its error ends with the very address
    // it refused.
    for (const std::string base : {"http://cloud.example.invalid", "ftp://cloud.example.invalid"}) {
        testing_support::ScopedEnv env("MERROW_BASE_URL", base);
        EXPECT_EQ(error_of(app.invoke("merrow_link_device", {{"deviceName", "Tavik on Linux"}})),
                  "Network error: The cloud service address must be an https:// address (plain http:// only for a "
                  "loopback host): " + base);
    }
    EXPECT_TRUE(fake.requests().empty());
}
}  // namespace
