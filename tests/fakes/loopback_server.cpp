/*
 * Runs an httplib server on a thread of its own from start() to destruction, and copies requests
 * into plain records that outlive the exchange. The constructor picks HTTP or TLS, start() binds
 * before it launches the thread, and the destructor stops the server and then joins.
 */
#include "tests/fakes/loopback_server.hpp"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <stdexcept>

namespace fakes {
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    // When a header was sent more than once, the first recorded one is returned.
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

RecordedRequest RecordedRequest::of(const httplib::Request& req) {
    RecordedRequest r{req.method, req.path, req.target, req.body, {}};
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    return r;
}

LoopbackServer::LoopbackServer(const std::optional<TlsFiles>& tls)
    : server_(tls ? std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str())
                  : std::make_unique<httplib::Server>()),
      tls_(tls.has_value()) {
    if (!server_->is_valid()) throw std::runtime_error("loopback server: the certificate or key does not load");
}

LoopbackServer::~LoopbackServer() {
    server_->stop();
    // The thread is not joinable when start() never ran or failed to bind.
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    // Binding on the caller's thread settles port_ first, so base_url() is right once start()
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that is already running, so the destructor could otherwise miss it
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::base_url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}
}  // namespace fakes
