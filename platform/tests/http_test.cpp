#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>

#include "platform/http.hpp"
#include "tests/fakes/loopback_server.hpp"

namespace http = platform::http;
using namespace std::string_literals;

namespace {
// Answers every request with what it saw, so a test can compare what was sent.
struct EchoServer {
    fakes::LoopbackServer server;
    EchoServer() {
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string seen = req.method + " " + req.path + "\n";
            for (const char* h : {"Authorization", "Content-Type", "X-Custom"})
                seen += std::string(h) + "=" + req.get_header_value(h) + "\n";
            seen += req.body;
            res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
            res.set_header("X-Reply", "yes");
            res.set_content(seen, "text/plain");
        };
        auto& r = server.routes();
        r.Get("/echo", echo);
        r.Post("/echo", echo);
        r.Put("/echo", echo);
        r.Delete("/echo", echo);
        r.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            auto f = req.get_file_value("content");
            res.set_content(f.name + "|" + f.filename + "|" + f.content_type + "|" + f.content, "text/plain");
        });
        r.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
        server.start();
    }
    std::string url(const std::string& path) const { return server.base_url() + path; }
};
}  // namespace

TEST(Http, SendsMethodHeadersAndBodyAsGiven) {
    EchoServer srv;
    struct Case { const char* method; std::optional<std::string> body; std::string expected; };
    const Case cases[] = {
        // a GET carries only its headers
        {"GET", std::nullopt, "GET /echo\nAuthorization=Token abc\nContent-Type=\nX-Custom=1\n"},
        // a raw body is sent byte for byte, NUL included
        {"POST", "a\0b"s, "POST /echo\nAuthorization=Token abc\nContent-Type=\nX-Custom=1\na\0b"s},
        // methods other than GET and POST keep their body
        {"PUT", std::string("{}"), "PUT /echo\nAuthorization=Token abc\nContent-Type=\nX-Custom=1\n{}"},
        {"DELETE", std::nullopt, "DELETE /echo\nAuthorization=Token abc\nContent-Type=\nX-Custom=1\n"},
    };
    for (const auto& c : cases) {
        http::Request req;
        req.method = c.method;
        req.url = srv.url("/echo");
        req.headers = {{"Authorization", "Token abc"}, {"X-Custom", "1"}};
        req.body = c.body;
        auto res = http::send(req);
        ASSERT_TRUE(res) << res.error().text;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, c.expected) << c.method;
        EXPECT_EQ(res->header("x-reply"), "yes");  // header names match in any case
    }
}

TEST(Http, JsonRequestAndStatusReplies) {
    EchoServer srv;
    auto res = http::send(http::json_request("POST", srv.url("/echo?status=503"), R"({"a":1})"));
    ASSERT_TRUE(res);
    // a status outside 2xx is a reply, not a failure
    EXPECT_EQ(res->status, 503);
    EXPECT_FALSE(res->ok());
    EXPECT_EQ(res->body, "POST /echo\nAuthorization=\nContent-Type=application/json\nX-Custom=\n{\"a\":1}");
    // redirects are answered, never followed (a credential must not travel to another address)
    auto moved = http::send({.url = srv.url("/moved")});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
}

TEST(Http, MultipartFilePart) {
    EchoServer srv;
    http::Request req{.method = "POST", .url = srv.url("/form")};
    req.file_part = http::FilePart{"content", "hearing 1.mp3", "application/octet-stream", "\x00\xff\x01"s};
    auto res = http::send(req);
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->body, "content|hearing 1.mp3|application/octet-stream|\x00\xff\x01"s);
}

TEST(Http, TransportFailuresNameTheirKind) {
    // a port nothing listens on: the refusal reads as a network failure
    std::string dead_url;
    {
        fakes::LoopbackServer closed;
        closed.start();
        dead_url = closed.base_url() + "/x";
    }
    auto refused = http::send({.url = dead_url});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::Error::Kind::Transport);
    EXPECT_TRUE(refused.error().text.starts_with("network error: ")) << refused.error().text;

    // a peer that accepts and then sends nothing is dropped by the low-speed limit
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    fakes::LoopbackServer stalled;
    stalled.routes().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lk(mu);
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
        res.set_content("late", "text/plain");
    });
    stalled.start();
    http::Request req{.url = stalled.base_url() + "/stall"};
    req.low_speed_window = std::chrono::seconds(1);
    auto slow = http::send(req);
    {
        std::lock_guard lk(mu);
        release = true;
    }
    cv.notify_all();
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().text.starts_with("request timed out: ")) << slow.error().text;
}

TEST(Http, ReasonPhrases) {
    struct Case { int status; const char* text; };
    const Case cases[] = {
        {200, "200 OK"},
        {502, "502 Bad Gateway"},
        {503, "503 Service Unavailable"},
        {429, "429 Too Many Requests"},
        {599, "599"},  // no standard phrase: the bare code
    };
    for (const auto& c : cases) EXPECT_EQ(http::status_text(c.status), c.text);
}

TEST(Http, ServiceAddressesKeepCredentialsOffPlainText) {
    struct Case { const char* url; bool ok; };
    const Case cases[] = {
        {"https://api.example.com", true},         // TLS anywhere
        {"http://127.0.0.1:8080", true},           // loopback may be plain
        {"http://127.5.0.1", true},                // all of 127/8 is loopback
        {"http://localhost:1234/base", true},
        {"http://[::1]:9000", true},
        {"http://api.example.com", false},         // plain text to a real host is refused
        {"http://127.0.0.1.example.com", false},   // a name that merely starts like loopback
        {"http://127.0.0.1@evil.example", false},  // user info does not make the host loopback
        {"ftp://127.0.0.1", false},                // other schemes never
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(http::check_service_url(c.url, "SETTING").has_value(), c.ok) << c.url;
    EXPECT_EQ(http::check_service_url("http://api.example.com", "SETTING").error(),
              "SETTING must be an https:// address (plain http:// only for a loopback host): http://api.example.com");
}
