#pragma once
// A file host on loopback over TLS, with its own throw-away certificate authority (trust
// ca_file() through TAVIK_TEST_CA_FILE). Each path serves a scripted reply: a body sent in small
// pieces with or without an announced length, a status, a redirect, or a stall half-way. Every
// request is recorded; unscripted paths answer 404.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/loopback_server.hpp"

namespace fakes {
struct DownloadReply {
    int status = 200;
    std::string body;
    // false: the body goes out chunked, with no Content-Length.
    bool announce_length = true;
    // Sent as Location (with status 302 unless another is set).
    std::optional<std::string> location;
    // After half the body the host waits this long before the rest.
    std::chrono::milliseconds stall{0};
};

class FakeDownloads {
public:
    FakeDownloads();
    ~FakeDownloads();

    // "https://127.0.0.1:PORT"
    std::string base_url() const;
    std::string ca_file() const;
    void serve(const std::string& path, DownloadReply reply);
    std::vector<RecordedRequest> requests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
}  // namespace fakes
