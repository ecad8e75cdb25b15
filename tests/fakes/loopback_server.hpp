#pragma once
// An HTTP server on 127.0.0.1 and an ephemeral port, serving from its own thread for its lifetime.
// Routes are added by the owner before start(); include <httplib.h> where routes are written.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace fakes {
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return *server_; }
    // Binds and starts serving; connections made after it returns are accepted.
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};
}  // namespace fakes
