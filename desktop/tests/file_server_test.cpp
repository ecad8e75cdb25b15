/*
 * Checks the local HTTP file server from the outside, over loopback connections within the test
 * process, and its byte range parser by direct calls. Most server tests build a Fixture of files,
 * start a RunningServer on a free port, then walk a table of cases, sending each through request()
 * and comparing the Reply with the expected status, body and headers. The file bytes follow a
 * pattern, so a body cut at the wrong offset shows up. Two tests work on raw sockets instead: one
 * holds connections open with unfinished headers, the other occupies the product port so that the
 * start of the server fails.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "desktop/file_server.hpp"
#include "desktop/hooks.hpp"
#include "desktop/media_ranges.hpp"
#include "desktop/tests/test_files.hpp"
#include "platform/runtime.hpp"
#include "platform/url.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/test_env.hpp"

using desktop::ByteRangeAnswer;
using testing_support::read_file;
using testing_support::write_file;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {
// Sixty-four characters. The secret tests rely on that length: substr(0, 63) must give a prefix
// one character short.
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A server on a free port for one test, stopped at the end.
class RunningServer {
public:
    // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
    // running application. The bind is finished before the thread starts, so port() is usable as
    // soon as the constructor returns. A failed bind throws, and the test fails with the server's
    // own error text.
    RunningServer() {
        auto bound = desktop::FileServer::bind(0, kSecret);
        if (!bound) throw std::runtime_error(bound.error());
        server_ = std::move(*bound);
        // The thread keeps the address of this object. That address stays valid because the class
        // cannot be copied or moved: the unique_ptr rules out copies and the declared destructor
        // suppresses moves.
        thread_ = std::thread([this] { server_->serve(); });
    }
    // The order matters: join() waits for serve() to return, which stop() brings about. Leaving
    // out the join would end the process, since destroying a joinable std::thread calls
    // std::terminate.
    ~RunningServer() {
        server_->stop();
        thread_.join();
    }
    int port() const { return server_->port(); }

private:
    std::unique_ptr<desktop::FileServer> server_;
    std::thread thread_;
};

// The path is encoded so that a space, '+' or '&' in it cannot be taken for query syntax. The
// "/files?" in front is seven characters long, which the Replies table relies on when it cuts the
// prefix off with substr(7).
std::string files_url(const std::string& path) { return "/files?path=" + platform::percent_encode(path); }

// Gives n repeatable bytes in which neighbouring 256-byte blocks differ. With i * 7 alone the
// content would repeat every 256 bytes and hide an offset wrong by such a step; i / 251 breaks
// that. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1.
std::string pattern_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// What came back from one request. When no HTTP reply arrived, status is -1 and body holds the
// client library's error text, so a failed comparison prints the reason.
struct Reply {
    int status = 0;
    httplib::Headers headers;
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "<none>" : it->second;
    }
};

// Every request names the server's secret in its header unless told otherwise.
Reply request(int port, const std::string& method, const std::string& target, httplib::Headers headers = {},
              bool with_secret = true) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_url_encode(false);  // targets are sent exactly as written
    // The server checks the host name and the port, so the default names the real port. A case
    // that brings its own Host header keeps it, which is how the refused hosts are tested.
    if (!headers.count("Host")) headers.emplace("Host", "127.0.0.1:" + std::to_string(port));
    // A secret given by the case wins over the right one. With with_secret false nothing is added,
    // so the case's own header and query are all the server sees.
    if (with_secret && !headers.count(desktop::kFileServerSecretHeader))
        headers.emplace(desktop::kFileServerSecretHeader, kSecret);
    httplib::Request req;
    req.method = method;
    req.path = target;
    req.headers = headers;
    auto res = cli.send(req);
    // -1 equals no status a table expects, so a dropped or refused connection fails the case
    // instead of passing unnoticed.
    if (!res) return {-1, {}, httplib::to_string(res.error())};
    return {res->status, res->headers, res->body};
}

// Fixture files of every kind the server has to tell apart.
struct Fixture {
    // Members are initialised in the order of declaration: d reads dir, and the constructor body
    // needs both d and audio. Keep dir first.
    TempDir dir;
    std::string d = dir.path();
    std::string audio = pattern_bytes(300'000);
    Fixture() {
        write_file(d + "/Song.MP3", audio);
        // Each small file holds its own name as content, so the body of a reply proves which file
        // was opened. The name "a b+c.wav" has both a space and a plus sign, which query decoding
        // has to keep apart.
        for (const char* name : {"archive.tar.gz", "noextension", ".flac", "x.trm", "v.m4a", "f.flac", "a b+c.wav"})
            write_file(d + "/" + name, name);
        fs::create_directory(d + "/folder");
        ::mkfifo((d + "/pipe.mp3").c_str(), 0600);
        // The link and its target have different extensions on purpose: the reply shows whether
        // the type was taken from the requested name (audio/wav) or from the target (audio/mpeg).
        fs::create_symlink(d + "/Song.MP3", d + "/link.wav");
        // The .mp3 ending makes the link look like audio, so a refusal must come from what it
        // points to and not from its name.
        fs::create_directory_symlink(d + "/folder", d + "/folderlink.mp3");
    }
};
}  // namespace

// Calls the range parser without a server. The size is passed in, so limits such as an empty file
// or a start exactly at the end need no files.
TEST(MediaRanges, AnsweredRanges) {
    using K = ByteRangeAnswer::Kind;
    // first and last are both inclusive, so 0 and 9 mean ten bytes. For Whole and Unsatisfiable
    // they are placeholders, and the loop below does not compare them.
    struct Case { const char* header; std::uint64_t size; K kind; std::uint64_t first, last; };
    const Case cases[] = {
        {"", 100, K::Whole, 0, 0},                    // no header: whole file
        {"bytes=0-9", 100, K::Partial, 0, 9},
        {"bytes=90-", 100, K::Partial, 90, 99},       // open end runs to the last byte
        {"bytes=-10", 100, K::Partial, 90, 99},       // suffix: the last ten bytes
        {"bytes=-500", 100, K::Partial, 0, 99},       // a suffix longer than the file is the whole file
        {"bytes=50-5000", 100, K::Partial, 50, 99},   // an end past the file is clamped
        {"BYTES = 1-2", 100, K::Whole, 0, 0},         // not the unit's form: ignored
        {"Bytes=1-2", 100, K::Partial, 1, 2},         // the unit is case-insensitive
        {"bytes=100-", 100, K::Unsatisfiable, 0, 0},  // starts at the end
        {"bytes=-0", 100, K::Unsatisfiable, 0, 0},    // an empty suffix
        {"bytes=0-", 0, K::Unsatisfiable, 0, 0},      // nothing to send of an empty file
        {"bytes=99999999999999999999999-", 100, K::Unsatisfiable, 0, 0},  // too large to hold: past the end
        {"bytes=5-1", 100, K::Whole, 0, 0},           // backwards: invalid, ignored
        {"bytes=0-1,5-6", 100, K::Whole, 0, 0},       // several ranges: whole file, no multipart
        {"items=0-1", 100, K::Whole, 0, 0},           // another unit
        {"bytes=a-b", 100, K::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        auto a = desktop::answer_range(c.header, c.size);
        EXPECT_EQ(a.kind, c.kind) << c.header;
        if (c.kind == K::Partial) {
            EXPECT_EQ(a.first, c.first) << c.header;
            EXPECT_EQ(a.last, c.last) << c.header;
        }
    }
}

// One server answers all the cases in turn, so a reply must not depend on the requests before it.
// request() adds the right secret here; refusals over the secret have their own test.
TEST(FileServer, Replies) {
    Fixture f;
    // Declared after the fixture, so it is destroyed first: the server has stopped before the
    // fixture goes away.
    RunningServer server;
    const int port = server.port();
    const std::string size = std::to_string(f.audio.size());
    const std::string song = files_url(f.d + "/Song.MP3");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // proves is the label printed with a failure. expect_headers names only the headers the case
    // cares about; others may be present. cors tells whether the reply must carry the cross-origin
    // headers.
    struct Case {
        const char* proves;
        std::string method;
        std::string target;
        httplib::Headers headers;
        int status;
        std::string body;  // "*" for the whole fixture file
        std::map<std::string, std::string> expect_headers;
        bool cors;
    };
    const std::map<std::string, std::string> whole_mp3 = {
        {"content-type", "audio/mpeg"}, {"cache-control", "no-cache"}, {"accept-ranges", "bytes"},
        {"content-length", size}};
    // cors is false where the request is turned down before a path is judged: a missing or doubled
    // path key, another method, another URL path. Errors about the path itself, and a refused
    // host, still carry the headers. Range numbers follow from the 300000-byte file: "bytes=-10"
    // starts at 300000 - 10 = 299990 and ends at 299999, the last index.
    const Case cases[] = {
        {"an encoded absolute path with an upper-case extension", "GET", song, {}, 200, "*", whole_mp3, true},
        {"other query keys are ignored", "GET", "/files?x=1&" + song.substr(7), {}, 200, "*", whole_mp3, true},
        {"'+' in the query is a space", "GET", "/files?path=" + platform::percent_encode(f.d) + "%2Fa+b%2Bc.wav", {},
         200, "a b+c.wav", {{"content-type", "audio/wav"}}, true},
        {"a relative path", "GET", "/files?path=relative%2Fa.mp3", {}, 400, "Invalid path", {}, true},
        {"an empty path", "GET", "/files?path=", {}, 400, "Invalid path", {}, true},
        {"no path key: the query decoding refuses, without cross-origin headers", "GET", "/files?x=1", {}, 400,
         "Failed to deserialize query string: missing field `path`", {}, false},
        {"the path key twice", "GET", song + "&path=%2Fa", {}, 400,
         "Failed to deserialize query string: duplicate field `path`", {}, false},
        {"a drive-letter path passes the absolute test and is opened under that name", "GET",
         "/files?path=C%3A%2Fx.wav", {}, 404, "Not found", {}, true},
        {"a missing file", "GET", files_url(f.d + "/missing.mp3"), {}, 404, "Not found", {}, true},
        {"a directory is no file", "GET", files_url(f.d + "/folder"), {}, 404, "Not found", {}, true},
        {"a pipe is refused without waiting for a writer", "GET", files_url(f.d + "/pipe.mp3"), {}, 404, "Not found",
         {}, true},
        {"a link to a directory is refused", "GET", files_url(f.d + "/folderlink.mp3"), {}, 404, "Not found", {}, true},
        {"a link to a file is followed; the type comes from the requested name", "GET", files_url(f.d + "/link.wav"),
         {}, 200, "*", {{"content-type", "audio/wav"}}, true},
        {"two dots, no audio extension", "GET", files_url(f.d + "/archive.tar.gz"), {}, 200, "archive.tar.gz",
         {{"content-type", "application/octet-stream"}}, true},
        {"no extension", "GET", files_url(f.d + "/noextension"), {}, 200, "noextension",
         {{"content-type", "application/octet-stream"}}, true},
        {"a hidden name has no extension", "GET", files_url(f.d + "/.flac"), {}, 200, ".flac",
         {{"content-type", "application/octet-stream"}}, true},
        {"TRM recordings are AAC", "GET", files_url(f.d + "/x.trm"), {}, 200, "x.trm",
         {{"content-type", "audio/aac"}}, true},
        {"m4a", "GET", files_url(f.d + "/v.m4a"), {}, 200, "v.m4a", {{"content-type", "audio/mp4"}}, true},
        {"flac", "GET", files_url(f.d + "/f.flac"), {}, 200, "f.flac", {{"content-type", "audio/flac"}}, true},
        {"a byte range is answered with 206", "GET", song, {{"Range", "bytes=0-99"}}, 206, f.audio.substr(0, 100),
         {{"content-range", "bytes 0-99/" + size}, {"content-length", "100"}, {"content-type", "audio/mpeg"},
          {"accept-ranges", "bytes"}},
         true},
        {"a seek into the middle streams from there to the end", "GET", song, {{"Range", "bytes=150000-"}}, 206,
         f.audio.substr(150000), {{"content-range", "bytes 150000-299999/" + size}}, true},
        {"a suffix range", "GET", song, {{"Range", "bytes=-10"}}, 206, f.audio.substr(f.audio.size() - 10),
         {{"content-range", "bytes 299990-299999/" + size}}, true},
        {"an end past the file is clamped", "GET", song, {{"Range", "bytes=299990-999999999"}}, 206,
         f.audio.substr(299990), {{"content-range", "bytes 299990-299999/" + size}}, true},
        {"a range past the end is unsatisfiable", "GET", song, {{"Range", "bytes=300000-"}}, 416, "",
         {{"content-range", "bytes */" + size}}, true},
        {"several ranges: the whole file", "GET", song, {{"Range", "bytes=0-1,5-6"}}, 200, "*", whole_mp3, true},
        {"an error text is never cut to the range", "GET", files_url(f.d + "/missing.mp3"), {{"Range", "bytes=4-"}},
         404, "Not found", {}, true},
        {"HEAD: length without body and without cache-control", "HEAD", song, {}, 200, "",
         {{"content-length", size}, {"content-type", "audio/mpeg"}, {"cache-control", "<none>"},
          {"accept-ranges", "bytes"}},
         true},
        {"HEAD of a relative path", "HEAD", "/files?path=a.mp3", {}, 400, "", {}, true},
        {"HEAD of a missing file", "HEAD", files_url(f.d + "/missing.mp3"), {}, 404, "", {}, true},
        {"HEAD of a directory: regular files only", "HEAD", files_url(f.d + "/folder"), {}, 404, "", {}, true},
        {"HEAD without a path key", "HEAD", "/files", {}, 400, "", {}, false},
        {"OPTIONS without a query", "OPTIONS", "/files", {}, 204, "", {{"access-control-max-age", "86400"}}, true},
        {"OPTIONS ignores its query", "OPTIONS", "/files?path=relative", {}, 204, "",
         {{"access-control-max-age", "86400"}}, true},
        {"other methods on /files", "POST", song, {}, 405, "", {{"allow", "GET,HEAD,OPTIONS"}}, false},
        {"DELETE is another method", "DELETE", song, {}, 405, "", {}, false},
        {"other paths", "GET", "/other?path=%2Fetc%2Fpasswd", {}, 404, "", {}, false},
        {"the origin of the embedded interface is echoed", "GET", song, {{"Origin", "tavik://localhost"}}, 200, "*",
         {{"access-control-allow-origin", "tavik://localhost"}}, true},
        {"a foreign origin is answered with the interface's origin", "GET", song,
         {{"Origin", "http://evil.example"}}, 200, "*", {{"access-control-allow-origin", "tavik://localhost"}}, true},
        {"localhost names the server too", "GET", song, {{"Host", "LOCALHOST:" + std::to_string(port)}}, 200, "*", {},
         true},
        {"a rebound foreign host name is refused", "GET", song, {{"Host", "evil.example:" + std::to_string(port)}},
         403, "Forbidden", {}, true},
        {"the loopback address on another port is refused", "GET", song, {{"Host", "127.0.0.1:1"}}, 403, "Forbidden",
         {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proves);
        Reply r = request(port, c.method, c.target, c.headers);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body == "*" ? f.audio : c.body);
        for (const auto& [name, value] : c.expect_headers) EXPECT_EQ(r.header(name), value) << name;
        // Two lengths in one reply would leave its end ambiguous. The check allows zero because a
        // reply without a body, such as a 204, may have none.
        EXPECT_LE(r.headers.count("content-length"), 1u);
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        // Without cors only the missing allow-origin header is checked, as a browser withholds a
        // cross-origin reply from the page when that one is absent.
        if (c.cors) {
            EXPECT_NE(r.header("access-control-allow-origin"), "<none>");
            EXPECT_EQ(r.header("access-control-allow-methods"), "GET, HEAD, OPTIONS");
            EXPECT_EQ(r.header("access-control-allow-headers"), "*");
        } else {
            EXPECT_EQ(r.header("access-control-allow-origin"), "<none>");
        }
    }
}

// Every Range value reaches the server's own range code, however odd: none gets the HTTP library's
// bare 416, and a reply is never cut to a range the library parsed on its own.
TEST(FileServer, EveryRangeHeaderIsAnsweredByTheServersRangeCode) {
    Fixture f;
    RunningServer server;
    const std::string size = std::to_string(f.audio.size());
    const std::string song = files_url(f.d + "/Song.MP3");
    // first and count describe the expected body, and a null content_range asks the loop to derive
    // the header from them. A text there is compared as it stands.
    struct Case {
        const char* proves;
        httplib::Headers headers;
        int status;
        size_t first, count;          // the body is f.audio.substr(first, count)
        const char* content_range;  // "<none>" when absent
    };
    const size_t all = f.audio.size();
    // Ends beyond the file shrink to it even when they do not fit in 64 bits:
    // "bytes=10-99999999999999999999999" expects 299990 bytes from offset 10, hence "bytes
    // 10-299999/300000". The last case sends a range only under the header name the server uses
    // internally, and must get the whole file.
    const Case cases[] = {
        {"another unit is ignored", {{"Range", "items=0-5"}}, 200, 0, all, "<none>"},
        {"a backwards range is ignored", {{"Range", "bytes=5-2"}}, 200, 0, all, "<none>"},
        {"the largest 64-bit end is clamped to the file", {{"Range", "bytes=0-18446744073709551615"}}, 206, 0, all,
         nullptr},
        {"an end too large for 64 bits is clamped", {{"Range", "bytes=10-99999999999999999999999"}}, 206, 10, all - 10,
         nullptr},
        {"spaces around the range", {{"Range", "bytes= 0 - 5 "}}, 206, 0, 6, nullptr},
        {"no digits at all", {{"Range", "bytes=-"}}, 200, 0, all, "<none>"},
        {"garbage", {{"Range", "bytes=x"}}, 200, 0, all, "<none>"},
        {"the header name in any case", {{"rAnGe", "bytes=1-2"}}, 206, 1, 2, nullptr},
        {"a range past the end keeps the server's Content-Range", {{"Range", "bytes=999999999-"}}, 416, 0, 0, nullptr},
        {"a client cannot pass a range under the server's own name", {{desktop::kRangeAsideHeader, "bytes=0-1"}}, 200,
         0, all, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proves);
        Reply r = request(server.port(), "GET", song, c.headers);
        EXPECT_EQ(r.status, c.status);
        // Compared inside EXPECT_TRUE so that a mismatch reports the size and does not print
        // 300000 binary bytes.
        EXPECT_TRUE(r.body == f.audio.substr(c.first, c.count)) << "body of " << r.body.size() << " bytes";
        // The 416 case needs its own branch: with first and count both 0, first + count - 1 would
        // wrap around to the largest size_t. Otherwise the last index is inclusive, so first 1 and
        // count 2 give "bytes 1-2/300000".
        const std::string expected_range =
            c.content_range ? c.content_range
            : c.status == 416 ? "bytes */" + size
                              : fmt::format("bytes {}-{}/{}", c.first, c.first + c.count - 1, size);
        EXPECT_EQ(r.header("content-range"), expected_range);
        EXPECT_EQ(r.header("access-control-allow-methods"), "GET, HEAD, OPTIONS");
    }
}

// A NUL in the path would shorten the name the system opens; such a path is refused, never cut.
TEST(FileServer, PathWithNulIsRefused) {
    Fixture f;
    RunningServer server;
    // The file must exist under the name before the NUL. If the path were cut there, the open
    // would succeed and the reply would be 200 with this text, so the 400 below proves the
    // refusal.
    write_file(f.d + "/secret", "not audio");
    for (const char* method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        Reply r = request(server.port(), method, "/files?path=" + platform::percent_encode(f.d + "/secret") + "%00.mp3");
        EXPECT_EQ(r.status, 400);
        // A reply to HEAD has no body, so the error text can be checked for GET alone.
        EXPECT_EQ(r.body, std::string(method) == "GET" ? "Invalid path" : "");
    }
}

// Only the application's own page, which learns the run's secret through the bridge, may read files.
TEST(FileServer, SecretAndSiteChecks) {
    Fixture f;
    RunningServer server;
    const int port = server.port();
    const std::string song = files_url(f.d + "/Song.MP3");
    // It has the length of the real secret, so a check of the length alone would let it through.
    const std::string wrong(kSecret.size(), '0');
    struct Case {
        const char* proves;
        std::string method;
        std::string target;
        httplib::Headers headers;
        int status;
    };
    // The secret counts from the header or from the query, and one right value is enough even
    // beside a wrong header, but two copies in the query are refused. The secret is checked before
    // the file is looked up, so a missing file gives 403 here and not 404. A cross-site request
    // needs the interface's own origin on top of the secret.
    const Case cases[] = {
        {"no secret at all", "GET", song, {}, 403},
        {"no secret for HEAD", "HEAD", song, {}, 403},
        {"no secret for OPTIONS", "OPTIONS", "/files", {}, 403},
        {"no secret for a missing file: nothing tells whether it exists", "GET", files_url(f.d + "/missing.mp3"), {}, 403},
        {"a wrong secret of the right length", "GET", song, {{desktop::kFileServerSecretHeader, wrong}}, 403},
        {"a prefix of the secret", "GET", song + "&secret=" + kSecret.substr(0, 63), {}, 403},
        {"the secret with more after it", "GET", song + "&secret=" + kSecret + "0", {}, 403},
        {"an empty secret", "GET", song + "&secret=", {}, 403},
        {"the secret twice in the query", "GET", song + "&secret=" + kSecret + "&secret=" + kSecret, {}, 403},
        {"the secret in the query", "GET", song + "&secret=" + kSecret, {}, 200},
        {"the secret in the header", "GET", song, {{desktop::kFileServerSecretHeader, kSecret}}, 200},
        {"a wrong header beside the right query value", "GET", song + "&secret=" + kSecret,
         {{desktop::kFileServerSecretHeader, wrong}}, 200},
        {"a fetch another site makes, even with the secret", "GET", song + "&secret=" + kSecret,
         {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.example"}}, 403},
        {"a no-cors request of another site names no origin", "GET", song + "&secret=" + kSecret,
         {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"the site check ignores letter case", "HEAD", song + "&secret=" + kSecret, {{"Sec-Fetch-Site", "Cross-Site"}}, 403},
        {"the web view marks our own page's requests cross-site: its origin lets them pass", "GET",
         song + "&secret=" + kSecret, {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "tavik://localhost"}}, 200},
        {"a same-site fetch", "GET", song + "&secret=" + kSecret, {{"Sec-Fetch-Site", "same-site"}}, 200},
        {"a fetch no site made (the user's own request)", "GET", song + "&secret=" + kSecret, {{"Sec-Fetch-Site", "none"}},
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proves);
        // The false keeps request() from adding the right secret, which would make the cases
        // without one pass for the wrong reason.
        Reply r = request(port, c.method, c.target, c.headers, false);
        EXPECT_EQ(r.status, c.status);
        if (c.method == "GET") {
            EXPECT_TRUE(r.body == (c.status == 403 ? std::string("Forbidden") : f.audio));
        }
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");  // never sniffed into a script or a page
    }
}

// Connections that trickle their header never hold a worker: a normal request beside sixteen of
// them is answered at once, and each slow one is cut off after the header deadline.
TEST(FileServer, SlowClientsCannotHoldTheWorkers) {
    Fixture f;
    RunningServer server;
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // MSG_NOSIGNAL turns a send on a closed connection into an error return; without it
        // SIGPIPE could end the whole test process.
        ASSERT_EQ(::send(fd, "G", 1, MSG_NOSIGNAL), 1);  // one byte of a header that never ends
        slow.push_back(fd);
    }
    // Gives the server time to take up the sixteen connections, so that the normal request below
    // really competes with them. The second byte then arrives separately, as from a client that is
    // slow but still active.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int fd : slow) ::send(fd, "E", 1, MSG_NOSIGNAL);
    Reply r = request(server.port(), "GET", files_url(f.d + "/Song.MP3"));
    EXPECT_EQ(r.status, 200);
    // answered while every slow one still holds its connection: the request did not wait for the
    // header deadline to free a worker
    for (int fd : slow) {
        char byte;
        errno = 0;
        // Looks at the connection without waiting and without consuming anything. -1 with EAGAIN
        // means it is open with nothing to read; a connection the server had closed would return 0
        // instead.
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
    // Past the deadline the server has closed them (a read sees the end, or a reset); one that is
    // never closed leaves the read waiting out its 8 s and failing with EAGAIN.
    for (int fd : slow) {
        timeval wait{8, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        // recv leaves errno alone when it returns 0 for a closed connection. Without this reset
        // the EAGAIN left by the loop above would still be there and fail the check below.
        errno = 0;
        // 0 is an orderly close and -1 a reset or a timeout, so the errno check on the next line
        // is what tells the timeout apart.
        EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
        EXPECT_NE(errno, EAGAIN);
        ::close(fd);
    }
}

// Uses 12582929 bytes, a size that is no round multiple of a power-of-two buffer, so the last
// piece sent is a short one. The range from 6000000 must bring the remaining 6582929 bytes, and
// the request without a range must bring all of them.
TEST(FileServer, LargeFileRangeIsStreamedExactly) {
    TempDir dir;
    const std::string big = pattern_bytes(12 * 1024 * 1024 + 17);
    write_file(dir.path() + "/big.wav", big);
    RunningServer server;
    Reply r = request(server.port(), "GET", files_url(dir.path() + "/big.wav"), {{"Range", "bytes=6000000-"}});
    EXPECT_EQ(r.status, 206);
    EXPECT_TRUE(r.body == big.substr(6000000)) << "body differs, size " << r.body.size();
    Reply whole = request(server.port(), "GET", files_url(dir.path() + "/big.wav"));
    EXPECT_TRUE(whole.body == big);
}

// Follows one bind failure to each place it must show up: the log, the stored reason, and the
// error of the command that asks for the secret. A direct bind on a taken port then shows the bare
// error text that the longer messages contain.
TEST(FileServer, TakenPortFailsTheBindAndIsLogged) {
    TempDir dir;
    // Set up before the server is started, so that the lines written during the start are
    // captured.
    desktop_test::LogCapture log(dir.path());

    // Hold the product port if it is free; if something else holds it, it is taken all the same.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;  // connections of an earlier run may linger in TIME_WAIT; a listener still blocks
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(desktop::kFileServerPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Listening is needed as well as binding: on Linux, sockets that all set SO_REUSEADDR may
    // share an address as long as none of them listens. A failure here is accepted, since it means
    // another process has the port and the start below fails just the same.
    const bool held = ::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(holder, 1) == 0;
    (void)held;

    platform::Runtime runtime;
    platform::App app(runtime);
    // Nothing may be recorded before the start, otherwise the later comparison could match a
    // reason left from elsewhere. The function takes no argument, so the reason is kept outside
    // app and runtime.
    EXPECT_FALSE(desktop::media_server_unavailable());
    desktop::start_local_file_server(app);  // the bind is done when it returns
    ::close(holder);
    EXPECT_TRUE(log.has("[ERROR] [tavik:audio] local file server bind failed: Address already in use (os error 98)"))
        << log.text();
    // A failed start must not also log the success line.
    EXPECT_FALSE(log.has("listening"));
    // The pages, which would ask another instance's server and play silence, are told why instead.
    const std::string why =
        "Audio cannot play in this window: the media server's port 17620 is taken (Address already in use (os error "
        "98)), most likely by the application running already. Close it and start the application again, or open the "
        "file there.";
    EXPECT_EQ(desktop::media_server_unavailable(), why);
    // The harness is created after the failure and still gets the reason, so a page that asks
    // later is told as well.
    testing_support::Harness h;
    EXPECT_EQ(desktop_test::error_of(h.invoke("get_media_server_secret")), why);

    // A second server on an explicitly taken port reports the same text to its caller.
    RunningServer first;
    // first holds a port the system picked and keeps it until the test ends, so this bind fails
    // whether or not the product port is free. The failure comes back as a value, not as an
    // exception.
    auto second = desktop::FileServer::bind(first.port(), kSecret);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Address already in use (os error 98)");
}

