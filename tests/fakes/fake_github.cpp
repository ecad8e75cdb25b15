/*
 * Answers release lookups over loopback TLS from one scripted reply. A single GET handler records
 * each request and picks the reply under the mutex, then writes it after unlocking;
 * script_latest() swaps that reply for later requests, and requests() returns a copy of the
 * record.
 */
#include "tests/fakes/fake_github.hpp"

#include <httplib.h>

#include <mutex>

#include "tests/fakes/test_certificates.hpp"

namespace fakes {
struct FakeGithub::State {
    TestCertificates certificates;
    mutable std::mutex mu;
    std::vector<RecordedRequest> requests;
    MerrowReply latest{404, R"({"message":"Not Found"})"};
    // Last, so that it stops serving before anything its handlers touch is destroyed.
    std::unique_ptr<LoopbackServer> server;

    // Stops the server before the members its handlers use start to go away.
    ~State() { server.reset(); }
};

FakeGithub::FakeGithub() : state_(std::make_shared<State>()) {
    state_->server = std::make_unique<LoopbackServer>(state_->certificates.server_files());
    state_->server->routes().Get(".*", [st = state_.get()](const httplib::Request& req, httplib::Response& res) {
        MerrowReply reply;
        {
            std::lock_guard lk(st->mu);
            st->requests.push_back(RecordedRequest::of(req));
            // Only the two ends of the path are checked, so "/repos/a/b/releases/latest" gets the
            // scripted reply whatever the repository is, and "/repos/a/b/releases" gets the fixed
            // 404.
            const bool latest = req.path.starts_with("/repos/") && req.path.ends_with("/releases/latest");
            reply = latest ? st->latest : MerrowReply{404, R"({"message":"Not Found"})"};
        }
        res.status = reply.status;
        res.set_content(reply.body, "application/json");
    });
    state_->server->start();
}

FakeGithub::~FakeGithub() = default;

std::string FakeGithub::host() const { return "127.0.0.1:" + std::to_string(state_->server->port()); }
std::string FakeGithub::ca_file() const { return state_->certificates.ca_file(); }

void FakeGithub::script_latest(MerrowReply reply) {
    std::lock_guard lk(state_->mu);
    state_->latest = std::move(reply);
}

std::vector<RecordedRequest> FakeGithub::requests() const {
    std::lock_guard lk(state_->mu);
    return state_->requests;
}
}  // namespace fakes
