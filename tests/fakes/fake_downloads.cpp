/*
 * Serves scripted downloads through one catch-all GET handler on a loopback TLS server. The
 * handler records the request and copies the reply scripted for its path under the mutex, then
 * answers from that copy with the mutex free, so a stalled transfer does not hold up serve() or
 * requests(). The certificates must exist before the server that loads them, and the route is
 * registered before start().
 */
#include "tests/fakes/fake_downloads.hpp"

#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

#include "tests/fakes/test_certificates.hpp"

namespace fakes {
namespace {
constexpr size_t kPiece = 4096;
}

struct FakeDownloads::State {
    TestCertificates certificates;
    mutable std::mutex mu;
    std::vector<RecordedRequest> requests;
    std::map<std::string, DownloadReply> replies;
    // Last, so that it stops serving before anything its handlers touch is destroyed.
    std::unique_ptr<LoopbackServer> server;
};

FakeDownloads::FakeDownloads() : state_(std::make_shared<State>()) {
    state_->server = std::make_unique<LoopbackServer>(state_->certificates.server_files());
    // Captures a raw pointer because State owns the server that holds this handler; a shared_ptr
    // here would form a cycle and State would never be destroyed.
    state_->server->routes().Get(".*", [st = state_.get()](const httplib::Request& req, httplib::Response& res) {
        std::optional<DownloadReply> scripted;
        {
            std::lock_guard lk(st->mu);
            st->requests.push_back(RecordedRequest::of(req));
            if (auto it = st->replies.find(req.path); it != st->replies.end()) scripted = it->second;
        }
        if (!scripted) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
            return;
        }
        const DownloadReply reply = *scripted;
        // A location with the default status 200 goes out as 302, while an explicit 307 stays 307.
        res.status = reply.location && reply.status == 200 ? 302 : reply.status;
        if (reply.location) res.set_header("Location", *reply.location);
        if (reply.body.empty() && reply.announce_length) {
            res.set_content("", "application/octet-stream");
            return;
        }
        // Pieces of kPiece bytes; the stall falls after the piece that reaches half the body.
        auto provide = [reply](size_t offset, httplib::DataSink& sink) {
            // Ends a chunked body, which has no announced length to stop at; an empty chunked body
            // ends here on the first call.
            if (offset >= reply.body.size()) {
                sink.done();
                return true;
            }
            const size_t n = std::min(kPiece, reply.body.size() - offset);
            if (!sink.write(reply.body.data() + offset, n)) return false;
            // Only the piece that crosses the midpoint matches. With 10000 bytes the midpoint is
            // 5000: piece 0-4096 falls short, piece 4096-8192 crosses it, so the wait comes after
            // 8192 bytes. A body of 2 to 4096 bytes goes out whole before the wait.
            if (reply.stall.count() > 0 && offset < reply.body.size() / 2 && offset + n >= reply.body.size() / 2)
                std::this_thread::sleep_for(reply.stall);
            return true;
        };
        if (reply.announce_length)
            res.set_content_provider(reply.body.size(), "application/octet-stream",
                                     [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        else
            res.set_chunked_content_provider("application/octet-stream",
                                             [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); });
    });
    state_->server->start();
}

FakeDownloads::~FakeDownloads() = default;

std::string FakeDownloads::base_url() const { return state_->server->base_url(); }
std::string FakeDownloads::ca_file() const { return state_->certificates.ca_file(); }

void FakeDownloads::serve(const std::string& path, DownloadReply reply) {
    std::lock_guard lk(state_->mu);
    state_->replies[path] = std::move(reply);
}

std::vector<RecordedRequest> FakeDownloads::requests() const {
    std::lock_guard lk(state_->mu);
    return state_->requests;
}
}  // namespace fakes
