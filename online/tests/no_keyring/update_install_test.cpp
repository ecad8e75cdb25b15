// The update's download, verification and launch against the fake release feed and a TLS file
// host, with a release key pair of the test's own and a stand-in opener.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "online/desktop_updater.hpp"
#include "online/installer_signature.hpp"
#include "online/tests/merrow_fixture.hpp"
#include "package/document_sync.hpp"
#include "tests/fakes/fake_downloads.hpp"
#include "tests/support/test_hooks_required.hpp"

using merrow_test::error_of;
using merrow_test::json;
namespace fs = std::filesystem;

namespace {
// A key pair made by openssl in `dir`: the private PEM and the public key as the build takes it.
struct KeyPair {
    // Holds the path of the PEM file, not its text; sign() opens it on each call, so the folder
    // given to make() must still exist then.
    std::string private_pem;
    // The DER form of the public key as base64 on a single line, ready to be put into the
    // environment variable.
    std::string public_base64;

    static KeyPair make(const std::string& dir, const std::string& name) {
        const std::string pem = dir + "/" + name + ".pem";
        auto made = testing_support::command_output("openssl genpkey -algorithm ed25519 -out '" + pem +
                                                    "' && openssl pkey -in '" + pem + "' -pubout -outform DER | base64 -w0");
        // The exit status of a pipeline is that of its last command, so if openssl fails before
        // the pipe, base64 still succeeds with nothing to print. The empty check catches that.
        if (!made || made->empty()) throw std::runtime_error("openssl could not make a key pair");
        return {pem, *made};
    }

    // The base64 signature of the SHA-256 digest of `bytes`, as the release feed publishes it.
    std::string sign(const std::string& bytes) const {
        FILE* f = std::fopen(private_pem.c_str(), "r");
        // A file that does not open leaves the key null, which the test of `key` below turns into
        // one common failure.
        EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) std::fclose(f);
        online::Sha256 hash;
        hash.update(bytes);
        const auto digest = hash.finish();
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 takes no separate digest, hence the null digest argument, and signs in a single
        // call. The message it signs here is the 32-byte SHA-256 result, so a verifier must hash
        // the installer first and check the signature against that hash. A null key stops the
        // chain before OpenSSL sees it.
        const bool ok = key && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                        EVP_DigestSign(ctx, signature, &size, digest.data(), digest.size()) == 1;
        // Both free functions accept null, and they run before the throw, so a failed signing
        // leaks nothing.
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(key);
        if (!ok) throw std::runtime_error("could not sign");
        // 64 signature bytes become 22 groups of 4 characters, 88 in all plus the closing zero,
        // which fits in 128.
        unsigned char text[128] = {0};
        EVP_EncodeBlock(text, signature, static_cast<int>(size));
        return reinterpret_cast<char*>(text);
    }
};

// Repeats the alphabet, so the content depends on the size alone: byte 25 is 'z' and byte 26 is
// 'a' again. A test can rebuild the same body for a comparison.
std::string body_of(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A path that
// cannot be read gives 0, which fails a comparison with 0700.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Declaration order matters: the file host comes before the variable that names its CA file, and
// the release pair before the variable that makes its public half the build's key. The foreign
// pair is never configured, so its signatures are well formed but must be refused. Downloads land
// under `tmp`, which starts empty for each test.
struct UpdateInstallTest : merrow_test::MerrowTest {
    fakes::FakeDownloads host;
    testing_support::ScopedEnv ca{"TAVIK_TEST_CA_FILE", host.ca_file()};
    KeyPair release = KeyPair::make(out.path(), "release");
    KeyPair foreign = KeyPair::make(out.path(), "foreign");
    testing_support::ScopedEnv key{"TAVIK_TEST_RELEASE_PUBLIC_KEY", release.public_base64};
    testing_support::PrivateTmpdir tmp;

    void SetUp() override {
        ASSERT_TRUE(testing_support::built_with_test_hooks());
        // The opener records the path and the modes of the file and of its folder.
        programs.add("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened_log() + "'\nstat -c '%a' \"$1\" \"$(dirname \"$1\")\" >> '" +
                                     opened_log() + "'");
    }

    // The feed names one installer at `url` with `signature` and `size` (none: the member is left out).
    void publish(const std::string& url, std::optional<std::string> signature, const std::string& version = "2.4.0",
                 std::optional<std::uint64_t> size = std::nullopt) {
        json asset{{"id", 7}, {"name", "Tavik.AppImage"}, {"downloadUrl", url}};
        // Without a signature the member is absent, not empty, which is the case the updater
        // reports as publishing no signature.
        if (signature) asset["signature"] = *signature;
        if (size) asset["size"] = *size;
        fake.script("GET /api/desktop/latest", {{200, json{{"tag", "v" + version}, {"version", version}, {"asset", asset}}.dump()}});
    }
    // A body served at `path` and published with the release key's signature.
    std::string offer(const std::string& path, const std::string& body, fakes::DownloadReply reply = {}) {
        // The size is left out of the feed here, so only the general size limit applies. Calling
        // publish() afterwards replaces what the feed says and leaves the served file as it is.
        reply.body = body;
        host.serve(path, reply);
        const std::string url = host.base_url() + path;
        publish(url, release.sign(body));
        return url;
    }
    // The version and asset name are what the page claims. They shape the file name, while the
    // decision whether the release is newer rests on the version in the feed.
    Result<json> download(const std::string& command, const std::string& url, const std::string& version = "2.4.0",
                          const std::string& asset = "Tavik.AppImage") {
        return app.invoke(command, {{"downloadUrl", url}, {"version", version}, {"assetName", asset}});
    }
    // Returns the events since the application was created, so a test with several downloads notes
    // the count beforehand and looks only at what follows.
    std::vector<json> progress() const {
        std::vector<json> seen;
        for (const auto& [name, payload] : app.events())
            if (name == "desktop-update-progress") seen.push_back(payload);
        return seen;
    }
    // Lists folders as well as files, so an empty download folder left behind also counts as a
    // leftover.
    std::vector<std::string> left_in_tmp() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path())) names.push_back(e.path().string());
        return names;
    }
};

// The opening event has no total, since it is sent before any request and no length is known yet.
const json kFirst = {{"phase", "downloading"}, {"percent", 0}, {"bytes", 0}};

TEST_F(UpdateInstallTest, DownloadEventsFollowTheAnnouncedLength) {
    struct Case { const char* name; size_t size; bool announce; };
    const Case cases[] = {
        {"announced", 20000, true},   // percent and total on every chunk event
        {"chunked", 20000, false},    // neither without a length; the last event gives the bytes as total
        {"empty", 0, true},           // a length of 0: no chunk, the last event still says 100
    };
    for (const auto& c : cases) {
        const std::string body = body_of(c.size);
        const std::string url = offer(std::string("/") + c.name, body, {.announce_length = c.announce});
        const size_t before = progress().size();
        auto reply = download("download_desktop_update", url);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error();
        const std::string path = reply->get<std::string>();
        EXPECT_EQ(fs::path(path).filename(), "tavik-update-2.4.0-Tavik.AppImage") << c.name;
        // Two steps up from the file is the temporary folder: each download gets a folder of its
        // own directly below it, and that folder must be open to its owner only.
        EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(tmp.path())) << c.name;
        EXPECT_EQ(mode_of(fs::path(path).parent_path().string()), 0700u) << c.name;
        EXPECT_EQ(testing_support::read_file(path), body) << c.name;
        // The signature stays beside the installer because applying it is a separate command,
        // which checks the file against it once more.
        EXPECT_EQ(testing_support::read_file(path + ".sig"), release.sign(body)) << c.name;

        const auto all = progress();
        const std::vector<json> events(all.begin() + static_cast<long>(before), all.end());
        // Even an empty body gives the opening and the closing event, and front() and back() below
        // need them.
        ASSERT_GE(events.size(), 2u) << c.name;
        EXPECT_EQ(events.front(), kFirst) << c.name;
        EXPECT_EQ(events.back(), (json{{"phase", "downloading"}, {"percent", 100}, {"bytes", c.size}, {"total", c.size}}))
            << c.name;
        if (c.size > 0) {
            // More than three means the opening event, the closing one and at least two for
            // chunks, so that the loop below has growth to compare.
            EXPECT_GT(events.size(), 3u) << c.name << ": the body arrives in several chunks";
        }
        std::uint64_t last = 0;
        // Leaves out the first and last events, whose shape is checked above. For the empty body
        // the loop does not run.
        for (size_t i = 1; i + 1 < events.size(); ++i) {
            const json& e = events[i];
            EXPECT_GT(e["bytes"].get<std::uint64_t>(), last) << c.name;
            last = e["bytes"].get<std::uint64_t>();
            if (c.announce) {
                EXPECT_EQ(e["total"], c.size) << c.name;
                // The percentage is the plain share without rounding: 5000 of 20000 bytes gives
                // 25.
                EXPECT_DOUBLE_EQ(e["percent"].get<double>(), static_cast<double>(last) / static_cast<double>(c.size) * 100.0);
            } else {
                EXPECT_FALSE(e.contains("percent") || e.contains("total")) << c.name << ": " << e.dump();
            }
        }
        // The chunk events must reach the full size by themselves, before the closing event
        // repeats it. For the empty case both sides are 0.
        EXPECT_EQ(last, c.size) << c.name;
    }
    for (const auto& r : host.requests()) EXPECT_EQ(r.header("User-Agent"), "kestrin-desktop-updater");
    EXPECT_TRUE(opened().empty());
}

TEST_F(UpdateInstallTest, FailuresLaunchNothingAndLeaveNoFile) {
    const std::string body = body_of(30000);
    host.serve("/real", {.body = body});
    // The stall of 2000 ms is longer than the limit of 700 ms set below, so this download ends in
    // a timeout.
    host.serve("/slow", {.body = body, .stall = std::chrono::milliseconds(2000)});
    // Leads from https to plain http. Unlike the feed address, an installer address gets no
    // exception for loopback, so the redirect must fail although it stays on this machine.
    host.serve("/to-http", {.location = "http://127.0.0.1:9/real"});
    const std::string real = host.base_url() + "/real";
    struct Case {
        const char* what;
        std::string url;
        // The published address differs from the requested one in a single case, where the feed
        // names another installer; it is set in each case because the loop dereferences it.
        std::optional<std::string> published_url, signature;  // what the feed says
        std::string error;                                   // the whole text, or its start when it ends in "…"
    };
    // The tampered case signs the body plus one byte with the right key, and the foreign case
    // signs the right body with the wrong key. Both must give the same error, as a signature check
    // cannot tell them apart.
    const Case cases[] = {
        {"404", host.base_url() + "/missing", host.base_url() + "/missing", "sig", "Download HTTP 404 Not Found"},
        {"tampered body", real, real, release.sign(body + "x"),
         "Installer verification failed: the installer does not match the signature the release feed publishes"},
        {"foreign key", real, real, foreign.sign(body),
         "Installer verification failed: the installer does not match the signature the release feed publishes"},
        {"no signature", real, real, std::nullopt,
         "Installer verification failed: the release feed publishes no signature for this installer"},
        {"not base64", real, real, "not base64!", "Installer verification failed: the published signature is not base64"},
        {"feed lists another installer", real, host.base_url() + "/other", release.sign(body),
         "Installer verification failed: the release feed no longer lists this installer"},
        {"plain http", "http://127.0.0.1:9/real", "http://127.0.0.1:9/real", release.sign(body),
         "Download failed: the installer address must be an https:// address: http://127.0.0.1:9/real"},
        {"redirect to http", host.base_url() + "/to-http", host.base_url() + "/to-http", release.sign(body), "Download failed: …"},
        {"stalled body", host.base_url() + "/slow", host.base_url() + "/slow", release.sign(body),
         "Download stream error: request timed out: …"},
    };
    online::set_installer_download_time_limit(std::chrono::milliseconds(700));
    for (const auto& c : cases) {
        publish(*c.published_url, c.signature);
        const size_t before = progress().size();
        const std::string error = error_of(download("download_and_apply_desktop_update", c.url));
        if (c.error.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8, so cutting three bytes leaves the start
            // that has to match.
            EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 3))) << c.what << ": " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.what;
        }
        EXPECT_EQ(progress().at(before), kFirst) << c.what << ": the first event comes before any request";
        // The text after << is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(left_in_tmp().empty()) << c.what << ": " << left_in_tmp().front();
    }
    // The limit belongs to the process and not to the fixture, so it has to be set back before
    // another test downloads.
    online::set_installer_download_time_limit(std::chrono::seconds(600));
    {
        // a build made without the release key installs nothing, however well signed, and so
        // neither asks the feed nor downloads anything
        testing_support::ScopedEnv no_key("TAVIK_TEST_RELEASE_PUBLIC_KEY", std::nullopt);
        publish(real, release.sign(body));
        // The counts are taken after publish(), which only scripts the fake; a difference
        // afterwards can come from the updater alone.
        const size_t feed_before = fake.requests().size(), host_before = host.requests().size();
        EXPECT_EQ(error_of(download("download_and_apply_desktop_update", real)),
                  "Installer verification failed: no release key is configured in this build");
        EXPECT_EQ(fake.requests().size(), feed_before);
        EXPECT_EQ(host.requests().size(), host_before);
        EXPECT_TRUE(left_in_tmp().empty());
    }
    EXPECT_TRUE(opened().empty()) << opened().front();
    EXPECT_FALSE(app.exit_request());
    // Of the nine cases only the one with a plain http address is refused before the feed is
    // asked, which leaves eight requests. The keyless attempt above adds none.
    EXPECT_EQ(fake.requests().size(), std::size(cases) - 1) << "the feed is asked once per https download, never for plain http";
}

// A body longer than the feed announces, or than any installer can be, stops where it passes the
// bound: refused before the first byte when its length is announced, else at that byte.
TEST_F(UpdateInstallTest, NoInstallerLongerThanAnnounced) {
    const std::string body = body_of(30000);
    const std::string signature = release.sign(body);
    // `feed_size` is what the feed announces, `limit` the general bound, and `announce` tells
    // whether the host sends a length before the body.
    struct Case { const char* what; std::optional<std::uint64_t> feed_size; std::uint64_t limit; bool announce; std::string error; };
    // All four serve the same correctly signed 30000 bytes, so length is the only ground for
    // refusal. When both bounds apply the lower one decides and is named: a feed size of 40000
    // with a limit of 10000 reports 10000.
    const Case cases[] = {
        {"longer than the feed says, chunked", 20000, online::kInstallerLimitBytes, false,
         "Download failed: the installer is longer than the 20000 bytes the release feed announces"},
        {"longer than the feed says, announced", 20000, online::kInstallerLimitBytes, true,
         "Download failed: the installer is longer than the 20000 bytes the release feed announces"},
        {"no size in the feed, past the sanity bound", std::nullopt, 10000, false,
         "Download failed: the installer is longer than 10000 bytes, more than any installer can be"},
        {"a feed size past the sanity bound", 40000, 10000, true,
         "Download failed: the installer is longer than 10000 bytes, more than any installer can be"},
    };
    for (const auto& c : cases) {
        host.serve("/long", {.body = body, .announce_length = c.announce});
        publish(host.base_url() + "/long", signature, "2.4.0", c.feed_size);
        online::set_installer_size_limit(c.limit);
        size_t most = 0;
        const size_t before = progress().size();
        EXPECT_EQ(error_of(download("download_desktop_update", host.base_url() + "/long")), c.error) << c.what;
        // Set back within the loop, since the limit is shared and the exact-length download at the
        // end needs the normal one.
        online::set_installer_size_limit(online::kInstallerLimitBytes);
        for (size_t i = before; i < progress().size(); ++i) most = std::max<size_t>(most, progress()[i].value("bytes", 0u));
        // With an announced length no byte may be reported. Otherwise progress may go up to the
        // lower bound: 20000 in the first case, and 10000 in the third, where value_or puts the
        // limit in place of the absent feed size.
        EXPECT_LE(most, c.announce ? 0u : std::min<std::uint64_t>(c.feed_size.value_or(c.limit), c.limit)) << c.what;
        EXPECT_TRUE(left_in_tmp().empty()) << c.what;
    }
    // the announced length, exactly, is taken
    host.serve("/exact", {.body = body});
    // The bound is inclusive: 30000 bytes against an announced 30000 is accepted.
    publish(host.base_url() + "/exact", signature, "2.4.0", body.size());
    auto reply = download("download_desktop_update", host.base_url() + "/exact");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(testing_support::read_file(reply->get<std::string>()), body);
}

// The signature covers the installer's bytes, not its version: only a release newer than this
// build, named by a feed asked over https (plain http only on loopback), may be installed.
TEST_F(UpdateInstallTest, NoDowngradeAndNoFeedInClear) {
    const std::string body = body_of(3000);
    const std::string url = host.base_url() + "/old";
    host.serve("/old", {.body = body});
    // A null `feed_base` stands for the fake feed, which is plain http on loopback and therefore
    // allowed.
    struct Case { const char* feed_version; const char* feed_base; std::string error; };
    // An equal version is refused like an older one, and a name that cannot be ordered counts as
    // not newer. The "v" in v2.2.9 is dropped before the version is compared and reported.
    const Case cases[] = {
        {"2.3.7", nullptr,
         "Installer verification failed: the release feed offers version 2.3.7, which is not newer than this version 2.3.7"},
        {"v2.2.9", nullptr,
         "Installer verification failed: the release feed offers version 2.2.9, which is not newer than this version 2.3.7"},
        {"nightly", nullptr,  // announced as different, but nothing shows it is newer
         "Installer verification failed: the release feed offers version nightly, which is not newer than this version 2.3.7"},
        {"2.4.0", "http://feed.example",
         "Installer verification failed: Online update check request failed: The release feed address must be an "
         "https:// address (plain http:// only for a loopback host): http://feed.example"},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv feed("MERROW_BASE_URL", c.feed_base ? c.feed_base : fake.base_url());
        publish(url, release.sign(body), c.feed_version);
        // The page claims 2.4.0 in all cases, so a refusal shows that the feed's version was used.
        // The bytes are properly signed, which must not be enough.
        EXPECT_EQ(error_of(download("download_and_apply_desktop_update", url, "2.4.0")), c.error) << c.feed_version;
        EXPECT_TRUE(left_in_tmp().empty());
    }
    // The version and the feed address are judged before the file host is contacted.
    EXPECT_TRUE(host.requests().empty()) << "nothing is downloaded";
    EXPECT_TRUE(opened().empty());
}

TEST_F(UpdateInstallTest, AnHttpsRedirectIsFollowed) {
    const std::string body = body_of(5000);
    offer("/final", body);
    host.serve("/moved", {.location = host.base_url() + "/final"});
    // Replaces the feed entry that offer() made for /final. The feed has to list the address that
    // was asked for, not the one the redirect ends at.
    publish(host.base_url() + "/moved", release.sign(body));
    auto reply = download("download_desktop_update", host.base_url() + "/moved");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(testing_support::read_file(reply->get<std::string>()), body);
}

TEST_F(UpdateInstallTest, ASignedInstallerIsLaunchedThenTheAppExits) {
    struct Case { const char* version; const char* asset; const char* file_name; const char* mode; };
    // In the file name each slash, space, bracket and umlaut becomes one underscore, while dots
    // stay. So "../../x/.." turns into ".._.._x_..", a plain name without separators that cannot
    // lead out of the folder. The ü takes two bytes but gives one underscore.
    const Case cases[] = {
        {"2.4.0", "Tavik.AppImage", "tavik-update-2.4.0-Tavik.AppImage", "755"},  // an AppImage is made executable
        {"../../x/..", "tavik (neu) ü.DEB", "tavik-update-.._.._x_..-tavik__neu___.DEB", "600"},  // stays in its folder; a package keeps its mode
    };
    for (const auto& c : cases) {
        // The opener appends to its log, so it is emptied to keep the three lines of one launch at
        // positions 0 to 2.
        testing_support::write_file(opened_log(), "");
        // A new application per case, because the exit request and events of the previous launch
        // would still be there. For the same reason the command is invoked on it directly instead
        // of through download(), which uses the fixture's own.
        testing_support::Harness fresh;
        const std::string body = body_of(9000);
        const std::string url = offer("/setup", body);
        auto reply = fresh.invoke("download_and_apply_desktop_update", {{"downloadUrl", url}, {"version", c.version}, {"assetName", c.asset}});
        ASSERT_TRUE(reply) << reply.error();
        const auto lines = opened();
        ASSERT_EQ(lines.size(), 3u) << c.asset;
        EXPECT_EQ(fs::path(lines[0]).filename(), c.file_name);
        EXPECT_EQ(fs::path(lines[0]).parent_path().parent_path(), fs::path(tmp.path())) << lines[0];
        EXPECT_EQ(lines[1], c.mode) << c.asset;
        EXPECT_EQ(lines[2], "700") << "the folder is private";

        const auto events = fresh.events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2].second, (json{{"phase", "applying"}, {"message", "Launching installer\u2026"}}));
        EXPECT_EQ(events.back().second,
                  (json{{"phase", "done"}, {"percent", 100}, {"message", "Installer launched. This app will close."}}));
        const auto exit = fresh.exit_request();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->code, 0);
        // The exit request notes how many events had been sent by then; equality with the final
        // count shows that none followed it.
        EXPECT_EQ(exit->after_events, events.size()) << "the exit comes after the done event";
    }
}

TEST_F(UpdateInstallTest, TheLaunchChecksTheFileAgain) {
    const std::string body = body_of(4000);
    const std::string url = offer("/setup", body);
    // Downloads afresh on each call, so a case can damage its own copy without affecting the next.
    auto fetch = [&] { return download("download_desktop_update", url)->get<std::string>(); };
    struct Case {
        const char* what;
        // Runs only when its case is reached, so the downloads and changes happen one at a time
        // inside the loop.
        std::function<std::string()> prepare;  // the installer path to apply
        std::string error;
    };
    const std::string dir = out.path() + "/plain-dir";
    fs::create_directory(dir);
    const Case cases[] = {
        {"a folder", [&] { return dir; }, "Installer not found: " + dir},
        {"a missing file", [&] { return dir + "/none.AppImage"; }, "Installer not found: " + dir + "/none.AppImage"},
        {"changed after the download", [&] {
             auto path = fetch();
             // Changes the bytes but leaves the .sig file alone, so the old signature no longer
             // fits.
             testing_support::write_file(path, body + "!");
             return path;
         }, "Installer verification failed: the installer does not match the signature the release feed publishes"},
        {"no signature beside it", [&] {
             auto path = fetch();
             fs::remove(path + ".sig");
             return path;
         }, "Installer verification failed: no checked signature is kept beside the installer"},
        {"a file others can write", [&] {
             auto path = fetch();
             // The content still matches its signature here. The write permission alone is enough
             // for a refusal, since someone else could swap the bytes between the check and the
             // launch.
             fs::permissions(path, fs::perms::group_write, fs::perm_options::add);
             return path;
         }, "Installer verification failed: {} can be changed by another user"},
        {"a folder others can write", [&] {
             auto path = fetch();
             // Write access to the folder lets others replace the file even when the file itself
             // is protected, so the folder is checked too.
             fs::permissions(fs::path(path).parent_path(), fs::perms::others_write, fs::perm_options::add);
             return path;
         }, "Installer verification failed: {} can be changed by another user"},
    };
    for (const auto& c : cases) {
        const std::string path = c.prepare();
        // Counted after prepare(), because the download inside it emits progress of its own.
        const size_t before = progress().size();
        std::string expected = c.error;
        // The path is known only after the download, so "{}" is filled in here: with the folder
        // when the case is about a folder, otherwise with the file.
        if (auto at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, std::string(c.what).find("folder") != std::string::npos ? fs::path(path).parent_path().string() : path);
        EXPECT_EQ(error_of(app.invoke("apply_desktop_update", {{"installerPath", path}})), expected) << c.what;
        EXPECT_EQ(progress().size(), before) << c.what << ": nothing is emitted";
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(app.exit_request());
}

TEST_F(UpdateInstallTest, TheExitWaitsForARunningDocumentSync) {
    const std::string path = download("download_desktop_update", offer("/setup", body_of(1000)))->get<std::string>();
    // Takes the same lock that a running document sync holds. It sits in a unique_ptr so that it
    // can be released in the middle of the test.
    auto held = std::make_unique<platform::KeyedMutex::Guard>(tavik_document::tavik_sync_locks().lock("transcript-1"));
    // The command does not return until the lock is free, so it needs a thread of its own. Up to
    // the join only EXPECT is used: an ASSERT would return early and destroy a running thread,
    // which ends the whole process.
    std::thread apply([&] { EXPECT_EQ(error_of(app.invoke("apply_desktop_update", {{"installerPath", path}})), "ok: null"); });
    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the opener has
    // written something.
    for (int i = 0; i < 500 && opened().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(opened().empty()) << "the installer was launched";
    // Gives a premature exit time to show itself, since the launch is already over at this point.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(app.exit_request()) << "no exit while a package is being written";
    const json saving = {{"phase", "applying"}, {"message", "Installer launched. Finishing document saves before closing\u2026"}};
    const json closing = {{"phase", "done"}, {"percent", 100}, {"message", "Installer launched. This app will close."}};
    EXPECT_EQ(progress().back(), saving) << "the wait is shown, and the closing not yet announced";
    held.reset();
    // After the join the command has finished, so the closing event and the exit request can be
    // read without waiting.
    apply.join();
    EXPECT_EQ(progress().back(), closing);
    ASSERT_TRUE(app.exit_request());
    EXPECT_EQ(app.exit_request()->code, 0);
}
}  // namespace
