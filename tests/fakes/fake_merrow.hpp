#pragma once
// A loopback stand-in for the cloud transcript service. It answers the release feed with the
// application's own version; the keyed reads (status, billing, sync manifest) and the batch push,
// which it accepts whole, counting its rows, when they carry "Bearer {accepted key}" (401
// otherwise); and the unkeyed pairing exchange: the link answers a code with a poll address on
// "http://localhost:3000", as a development server does, and the poll walks through scripted
// states, the approval carrying the accepted key. Every request is recorded as it arrived; tests
// script replies per route and call (statuses, bodies, delays, connections dropped mid-answer).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/loopback_server.hpp"

namespace fakes {
struct MerrowReply {
    int status = 200;
    std::string body;
    // The connection closes after the headers, short of the announced body.
    bool drop = false;
    // Time the fake waits before answering.
    std::chrono::milliseconds delay{0};
    // The body goes out one byte per `drip`, as a server that never quite stops sending.
    std::chrono::milliseconds drip{0};
    // An endless chunked body, 64 KiB at a time, until the client hangs up.
    bool endless = false;
};

class FakeMerrow {
public:
    static constexpr const char* kApiKey = "mk_fake_device_key_123";
    static constexpr const char* kCode = "ABCD-1234";
    static constexpr const char* kExpiresAt = "2030-01-01T00:00:00.000Z";

    FakeMerrow();
    ~FakeMerrow();

    std::string base_url() const;

    // Replies for the route "METHOD /path" (query ignored), one per call, the last one repeating;
    // they replace the service's own answers, key check included.
    void script(const std::string& route, std::vector<MerrowReply> replies);
    // The states the poll reports, one per call, the last one repeating ("approved" carries the
    // key). Default: "pending", then "approved".
    void script_poll(std::vector<std::string> states);
    // The key the keyed routes accept and an approval hands out.
    void accept_key(std::string key);

    std::vector<RecordedRequest> requests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
}  // namespace fakes
