#include "tests/fakes/fake_github.hpp"

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace fakes {
namespace {
// A CA and a server certificate for 127.0.0.1 signed by it, in `dir`.
void make_certificates(const std::string& dir) {
    const std::string script =
        "cd '" + dir + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.cnf && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj /CN=tavik-test-ca && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.cnf";
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("fake GitHub: openssl could not make the test certificates");
}

std::string fresh_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-fake-github-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("fake GitHub: no temporary folder");
    return pattern;
}
}  // namespace

struct FakeGithub::State {
    std::string dir = fresh_dir();
    mutable std::mutex mu;
    std::vector<RecordedRequest> requests;
    MerrowReply latest{404, R"({"message":"Not Found"})"};
    // Last, so that it stops serving before anything its handlers touch is destroyed.
    std::unique_ptr<LoopbackServer> server;

    ~State() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

FakeGithub::FakeGithub() : state_(std::make_shared<State>()) {
    make_certificates(state_->dir);
    state_->server = std::make_unique<LoopbackServer>(TlsFiles{state_->dir + "/server.pem", state_->dir + "/server.key"});
    state_->server->routes().Get(".*", [st = state_.get()](const httplib::Request& req, httplib::Response& res) {
        MerrowReply reply;
        {
            std::lock_guard lk(st->mu);
            st->requests.push_back(RecordedRequest::of(req));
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
std::string FakeGithub::ca_file() const { return state_->dir + "/ca.pem"; }

void FakeGithub::script_latest(MerrowReply reply) {
    std::lock_guard lk(state_->mu);
    state_->latest = std::move(reply);
}

std::vector<RecordedRequest> FakeGithub::requests() const {
    std::lock_guard lk(state_->mu);
    return state_->requests;
}
}  // namespace fakes
