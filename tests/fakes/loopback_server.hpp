#pragma once
// An HTTP server on 127.0.0.1 and an ephemeral port, serving from its own thread for its lifetime.
// Routes are added by the owner before start(); include <httplib.h> where routes are written.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
}

namespace fakes {
// A request as a fake received it.
struct RecordedRequest {
    std::string method;
    std::string path;    // percent-decoded
    std::string target;  // as sent
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> header(const std::string& name) const;  // case-insensitive

    static RecordedRequest of(const httplib::Request& request);
};

// The certificate and key files of an https server.
struct TlsFiles {
    std::string cert, key;
};

class LoopbackServer {
public:
    // Plain http, or https with the given files.
    explicit LoopbackServer(const std::optional<TlsFiles>& tls = std::nullopt);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return *server_; }
    // Binds and starts serving; connections made after it returns are accepted.
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https://" with TLS)
    std::string base_url() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
};
}  // namespace fakes
