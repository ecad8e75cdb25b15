#pragma once
// GitHub's REST API as a TLS server on loopback, with a throw-away certificate authority made for
// it (openssl on the command line). Point the client at it with TAVIK_TEST_GITHUB_API_HOST = host()
// and TAVIK_TEST_CA_FILE = ca_file(). It answers "GET /repos/{repo}/releases/latest" with the
// scripted reply (404 until one is set) and records every request.
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/fake_merrow.hpp"
#include "tests/fakes/loopback_server.hpp"

namespace fakes {
class FakeGithub {
public:
    FakeGithub();
    ~FakeGithub();

    // "127.0.0.1:PORT"
    std::string host() const;
    std::string ca_file() const;
    void script_latest(MerrowReply reply);
    std::vector<RecordedRequest> requests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
}  // namespace fakes
