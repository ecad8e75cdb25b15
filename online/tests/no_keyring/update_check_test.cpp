// The desktop update check against the fake cloud feed and a TLS fake of GitHub's API.
#include "online/hooks.hpp"
#include "online/release_hosts.hpp"
#include "online/tests/merrow_fixture.hpp"
#include "online/version_check.hpp"
#include "platform/log.hpp"
#include "tests/fakes/fake_github.hpp"
#include "tests/support/test_hooks_required.hpp"

using merrow_test::error_of;
using merrow_test::json;

namespace {
// Members are built in declaration order and destroyed in reverse, so the fake GitHub server
// exists before the two variables that point at its host and CA file, and outlives them. The three
// variables set to nullopt keep settings from the developer's own shell out of the tests.
struct UpdateCheckTest : merrow_test::MerrowTest {
    fakes::FakeGithub github;
    testing_support::ScopedEnv api{"TAVIK_TEST_GITHUB_API_HOST", github.host()};
    testing_support::ScopedEnv ca{"TAVIK_TEST_CA_FILE", github.ca_file()};
    testing_support::ScopedEnv skip{"TAVIK_SKIP_UPDATE_CHECK", std::nullopt};
    testing_support::ScopedEnv repo{"TAVIK_RELEASES_REPO", std::nullopt};
    testing_support::ScopedEnv token{"GITHUB_DESKTOP_RELEASES_TOKEN", std::nullopt};
    testing_support::TempDir logs;
    std::string log_path = logs.path() + "/tavik.log";

    // A fatal failure in SetUp keeps the test body from running, so nothing is asked of the
    // network when the host and CA overrides are not compiled in.
    void SetUp() override {
        ASSERT_TRUE(testing_support::built_with_test_hooks());
        // Each test logs to a file in its own temporary folder, so a search in log() cannot match
        // a line that another test wrote.
        ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_path));
    }
    std::string log() const { return testing_support::read_file(log_path); }
    // Compares the path without its query, so a request for /api/desktop/latest?platform=linux
    // counts. Each comparison adds 0 or 1.
    size_t feed_requests() const {
        size_t n = 0;
        for (const auto& r : fake.requests()) n += r.path == "/api/desktop/latest";
        return n;
    }
};

// Both calls reply null, so only the request counts tell a skipped check from one that found
// nothing. The value "off" still skips; " FALSE " does not, which shows that blanks and case are
// ignored when the value is read.
TEST_F(UpdateCheckTest, SkipSwitchSendsNothing) {
    testing_support::ScopedEnv off("TAVIK_SKIP_UPDATE_CHECK", "off");
    EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: null");
    EXPECT_TRUE(fake.requests().empty());
    testing_support::ScopedEnv on("TAVIK_SKIP_UPDATE_CHECK", " FALSE ");
    EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: null");
    EXPECT_EQ(feed_requests(), 1u) << "checks";
}

// Nothing is scripted here, so the fake's default answer is used, and that counts as up to date
// with 2.3.7. A null reply also stands for a skipped check, which is why the log line is checked
// as well.
TEST_F(UpdateCheckTest, FeedUpToDateAsksNoOneElse) {
    EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: null");
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The target keeps the query string that the path leaves out, so this pins the platform
    // parameter too.
    EXPECT_EQ(seen[0].target, "/api/desktop/latest?platform=linux");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_EQ(seen[0].header("User-Agent"), "kestrin-desktop");
    EXPECT_FALSE(seen[0].header("Authorization")) << "no cloud key is sent";
    EXPECT_NE(log().find("[tavik:version] up to date (2.3.7)"), std::string::npos);
    EXPECT_TRUE(github.requests().empty());
}

// An Ed25519 public key (RFC 8032's first test key) in the form the build takes it.
constexpr const char* kSomeReleaseKey = "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

TEST_F(UpdateCheckTest, FeedAnswers) {
    // The id is 2^64 - 1, the largest unsigned 64-bit value: a signed integer or a double on the
    // way to the page would change it. The version carries a "v" that the reply drops, while
    // latestTag keeps it.
    const std::string installer =
        R"({"tag":"v2.4.0","version":"v2.4.0","published_at":"2026-01-01","htmlUrl":"https://r.example/2.4",
             "asset":{"id":18446744073709551615,"name":"Tavik.AppImage","downloadUrl":"https://d.example/t"}})";
    // Stops right after the last member's name; each case appends the value and the closing brace.
    const std::string installer_reply =
        R"({"currentVersion":"2.3.7","latestVersion":"2.4.0","latestTag":"v2.4.0","publishedAt":"2026-01-01",)"
        R"("htmlUrl":"https://r.example/2.4","assetId":18446744073709551615,"assetName":"Tavik.AppImage",)"
        R"("downloadUrl":"https://d.example/t","installUnavailableReason":)";
    struct Case { std::string body; const char* release_key; std::string reply; };
    // The third case has no asset, so the page link falls back to the feed's base address, and the
    // reason stays null even without a release key because there is no installer to refuse.
    const Case cases[] = {
        // a build that can check installers offers this one in place
        {installer, kSomeReleaseKey, installer_reply + "null}"},
        // a build without a release key says why before anything is downloaded
        {installer, nullptr,
         installer_reply + R"("This build cannot check installers (no release key is configured in this build), )"
                           R"(so it downloads none: get the release from its page"})"},
        {R"({"tag":"t","version":"2.5.0"})", nullptr,
         R"({"currentVersion":"2.3.7","latestVersion":"2.5.0","latestTag":"t","publishedAt":null,"htmlUrl":")" +
             fake.base_url() + R"(","assetId":null,"assetName":null,"downloadUrl":null,"installUnavailableReason":null})"},
        {R"({"tag":"t","version":"  "})", nullptr, "null"},  // a blank version ends the check silently
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv key("TAVIK_TEST_RELEASE_PUBLIC_KEY", c.release_key);
        fake.script("GET /api/desktop/latest", {{200, c.body}});
        // The reply is compared as text, so the order of its members counts; invoke_ordered keeps
        // that order, whereas the plain json replies elsewhere come out sorted by name.
        auto reply = app.invoke_ordered("check_desktop_update");
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->dump(), c.reply);
    }
    EXPECT_TRUE(github.requests().empty());
}

// The banner asks when it mounts, possibly after the announcement: one check per start all the same.
TEST_F(UpdateCheckTest, TheStartsCheckIsAskedOnce) {
    fake.script("GET /api/desktop/latest", {{200, R"({"tag":"v2.4.0","version":"2.4.0"})"}});
    // The check runs in the background, so the invoke on the next line may arrive before or after
    // it finishes. The expectations below hold for both orders.
    online::spawn_desktop_update_check(app.app());
    auto asked = app.invoke("check_desktop_update");
    ASSERT_TRUE(asked) << asked.error();
    ASSERT_TRUE(app.wait_for_event("desktop-update-available", 10000));
    EXPECT_EQ(*asked, app.events().back().second) << "the page hears what the start-up check found";
    // A later question gets the same answer again without a new request. In the tests that do not
    // spawn the start-up check, each invoke asks the feed anew.
    EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: " + asked->dump());
    EXPECT_EQ(feed_requests(), 1u);
    EXPECT_TRUE(github.requests().empty());
}

TEST_F(UpdateCheckTest, AFailedFeedFallsBackToGithubOverTls) {
    // Overrides the fixture's unset token with blanks only, which must count as no token: the last
    // expectation finds no Authorization header.
    testing_support::ScopedEnv blank_token("GITHUB_DESKTOP_RELEASES_TOKEN", "  ");
    fake.script("GET /api/desktop/latest", {{503, "{}"}});
    // The release has no html_url, so the event must carry the default repository's releases page.
    // Its one asset, with only an id, must not show up: the asset members stay null, since the
    // fallback announces an update without offering an installer.
    github.script_latest({200, R"({"tag_name":"v2.4.0","published_at":"2026-02-02T00:00:00Z","assets":[{"id":1}]})"});
    online::spawn_desktop_update_check(app.app());
    ASSERT_TRUE(app.wait_for_event("desktop-update-available", 10000));
    const auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second,
              json({{"currentVersion", "2.3.7"}, {"latestVersion", "2.4.0"}, {"latestTag", "v2.4.0"},
                    {"publishedAt", "2026-02-02T00:00:00Z"},
                    {"htmlUrl", "https://" TAVIK_GITHUB_WEB_HOST "/" TAVIK_DEFAULT_RELEASES_REPO "/releases/latest"},
                    {"assetId", nullptr}, {"assetName", nullptr}, {"downloadUrl", nullptr},
                    {"installUnavailableReason", nullptr}}));
    // The fallback hides the feed's error from the page, so the log is the one place where the
    // test can see why GitHub was asked.
    EXPECT_NE(log().find("[tavik:version] online API check failed, trying GitHub: Online update check HTTP 503 Service Unavailable"),
              std::string::npos);
    EXPECT_NE(log().find("[tavik:version] update available via GitHub fallback: 2.3.7 -> 2.4.0"), std::string::npos);
    const auto seen = github.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/repos/" TAVIK_DEFAULT_RELEASES_REPO "/releases/latest");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_FALSE(seen[0].header("Authorization")) << "a blank token is not sent";
}

TEST_F(UpdateCheckTest, GithubOutcomes) {
    // This one reply has to fail the feed for all four cases, so that each of them reaches GitHub.
    fake.script("GET /api/desktop/latest", {{200, R"({"tag":"v9"})"}});  // no version: the feed fails
    struct Case { std::optional<std::string> repo, token; fakes::MerrowReply reply; std::string outcome; };
    // A release without a tag is a quiet null, but a bad status or a wrongly typed tag is an
    // error, and the page then gets GitHub's error and not the feed's. Column 13 is where the 5
    // stands in {"tag_name":5}: one brace, ten characters of quoted name, a colon, then the digit.
    const Case cases[] = {
        {"own/repo", " tok ", {200, R"({"tag_name":"v3.0.0","html_url":"https://h.example"})"},
         R"(ok: {"assetId":null,"assetName":null,"currentVersion":"2.3.7","downloadUrl":null,"htmlUrl":"https://h.example",)"
         R"("installUnavailableReason":null,"latestTag":"v3.0.0","latestVersion":"3.0.0","publishedAt":null})"},
        {"", std::nullopt, {200, R"({"name":"no tag"})"}, "ok: null"},
        {std::nullopt, std::nullopt, {404, "{}"}, "GitHub update check HTTP 404 Not Found"},
        {std::nullopt, std::nullopt, {200, R"({"tag_name":5})"},
         "GitHub update check parse failed: invalid type: integer `5`, expected a string at line 1 column 13"},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv r("TAVIK_RELEASES_REPO", c.repo);
        testing_support::ScopedEnv t("GITHUB_DESKTOP_RELEASES_TOKEN", c.token);
        github.script_latest(c.reply);
        EXPECT_EQ(error_of(app.invoke("check_desktop_update")), c.outcome);
    }
    const auto seen = github.requests();
    // One request per case, so the indexes below follow the order of the table. The token " tok "
    // is sent trimmed.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].path, "/repos/own/repo/releases/latest");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[1].path, "/repos//releases/latest") << "an empty repository is used unchanged";
    EXPECT_NE(log().find("online API check failed, trying GitHub: Online update check parse failed: missing field `version`"),
              std::string::npos);
}

// The feed holds its reply for 2000 ms against a limit of 300 ms. It would have offered 9.0.0, so
// the null reply can only come from GitHub, whose tag equals the running version.
TEST_F(UpdateCheckTest, AStalledFeedTimesOutAndGithubIsAsked) {
    online::set_update_request_time_limit(std::chrono::milliseconds(300));
    fake.script("GET /api/desktop/latest", {{200, R"({"tag":"v9","version":"9.0.0"})", false, std::chrono::milliseconds(2000)}});
    github.script_latest({200, R"({"tag_name":"2.3.7"})"});
    EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: null");
    // The limit is set through a free function and would outlast this test. The check above is an
    // EXPECT, so a failure there still reaches this line.
    online::set_update_request_time_limit(std::chrono::seconds(30));
    EXPECT_NE(log().find("online API check failed, trying GitHub: Online update check request failed: "), std::string::npos)
        << log();
    EXPECT_EQ(github.requests().size(), 1u);
}

// The feed decides what may be installed: asked in clear off loopback, or answering without end,
// it is no answer, and GitHub is asked instead.
TEST_F(UpdateCheckTest, AFeedInClearOrWithoutEndIsNotRead) {
    // A base of nullopt means the fake feed's own address. The bound in the second message,
    // 4194304 bytes, is 4 MiB.
    struct Case { std::optional<std::string> base; fakes::MerrowReply reply; std::string logged; };
    const Case cases[] = {
        {"http://feed.example", {200, R"({"tag":"v9","version":"9.0.0"})"},
         "Online update check request failed: The release feed address must be an https:// address (plain http:// "
         "only for a loopback host): http://feed.example"},
        {std::nullopt, {.endless = true}, "Online update check request failed: response body larger than 4194304 bytes"},
    };
    github.script_latest({200, R"({"tag_name":"2.3.7"})"});
    for (const auto& c : cases) {
        testing_support::ScopedEnv base("MERROW_BASE_URL", c.base.value_or(fake.base_url()));
        fake.script("GET /api/desktop/latest", {c.reply});
        // Both request lists grow over the whole test, so each case is measured against the counts
        // taken just before its check.
        const size_t asked = github.requests().size(), feed_before = feed_requests();
        EXPECT_EQ(error_of(app.invoke("check_desktop_update")), "ok: null") << c.logged;
        EXPECT_NE(log().find("online API check failed, trying GitHub: " + c.logged), std::string::npos) << log();
        EXPECT_EQ(github.requests().size(), asked + 1) << c.logged;
        // The address in clear is refused before a request goes out, so the count stays. The
        // endless answer is one request, cut off while it is being read.
        EXPECT_EQ(feed_requests(), feed_before + (c.base ? 0 : 1)) << "nothing is sent in clear";
    }
}

TEST_F(UpdateCheckTest, AnUntrustedCertificateIsNoResponse) {
    // Without the test CA the fake's certificate leads to no known root, so the TLS handshake
    // fails. The error must read as a failed request and not as an HTTP status; only its start is
    // compared, because the rest comes from the TLS side.
    testing_support::ScopedEnv system_ca("TAVIK_TEST_CA_FILE", std::nullopt);
    fake.script("GET /api/desktop/latest", {{503, "{}"}});
    EXPECT_TRUE(error_of(app.invoke("check_desktop_update")).starts_with("GitHub update check request failed: "));
}
}  // namespace
