/*
 * Plays the cloud service by turning each GET or POST into a "METHOD /path" route and looking for
 * a script under it; without one, serve() computes the service's own answer. handle() does the
 * recording and the choice under one mutex, then waits and writes the response with the mutex
 * released. The reply's flags decide how the body is sent: endless, byte by byte, cut short or
 * plain. The setters change the shared state under the same mutex, so they can be called while the
 * server runs.
 */
#include "tests/fakes/fake_merrow.hpp"

#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/json.hpp"

namespace fakes {
using platform::json;

namespace {
struct Script {
    std::vector<MerrowReply> replies;
    size_t calls = 0;
    // With two replies the calls yield index 0, 1, 1, 1 and so on. The list must hold at least one
    // reply, because the last index is size() - 1. The result refers into the script, so the
    // caller copies it before releasing the mutex.
    const MerrowReply& next() { return replies[std::min(calls++, replies.size() - 1)]; }
};

// Compared with the whole route, so a route added to serve() needs no key until it is listed here
// as well.
const char* const kKeyedRoutes[] = {"GET /api/v1/status", "GET /api/v1/billing", "GET /api/v1/sync/manifest",
                                    "POST /api/v1/sync/batch"};

// Header values arrive without trailing blanks, so an empty key reads "Bearer".
std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

MerrowReply json_reply(int status, const json& body) { return {status, body.dump()}; }
}  // namespace

struct FakeMerrow::State {
    // Guards the members below except `base` and `server`.
    mutable std::mutex mu;
    std::vector<RecordedRequest> requests;
    std::map<std::string, Script> scripts;
    std::vector<std::string> poll_states;
    size_t polls = 0;
    std::string key = kApiKey;
    std::string base;
    // Last, so that it stops serving before anything its handlers touch is destroyed.
    LoopbackServer server;

    // The service's own answer to one request.
    MerrowReply serve(const std::string& route, const httplib::Request& req) {
        // Runs ahead of the answers below, so a wrong key gets 401 before any of them is built.
        // Both sides are trimmed to let an empty accepted key match the bare "Bearer" that
        // arrives.
        for (const char* keyed : kKeyedRoutes)
            if (route == keyed && without_trailing_blanks(req.get_header_value("Authorization")) !=
                                      without_trailing_blanks("Bearer " + key))
                return json_reply(401, {{"error", "unauthorized"}, {"message", "Unknown or revoked device key"}});
        if (route == "GET /api/v1/status")
            return json_reply(200, {{"connected", true}, {"email", "reporter@example.org"}, {"plan", "pro"}});
        if (route == "GET /api/v1/billing")
            return json_reply(200, {{"plan", "pro"},
                                    {"usage", {{"transcripts", 12}, {"limit", 100}}},
                                    {"billingUrl", base + "/dashboard/settings/billing"}});
        if (route == "GET /api/v1/sync/manifest") return json_reply(200, {{"transcripts", json::array()}});
        if (route == "GET /api/desktop/latest") return json_reply(200, {{"tag", "v2.3.7"}, {"version", "2.3.7"}});
        if (route == "POST /api/v1/sync/batch") {
            // Accepts everything, counting the rows of each kind the body carries.
            const json body = json::parse(req.body, nullptr, false);
            // The parse above does not throw: malformed JSON gives a value that is not an object,
            // so every count is 0 and the answer is still 200. A body with two sourceFiles and
            // nothing else counts 0, 2 and 0.
            json accepted = json::object();
            for (const char* kind : {"zevuzoreduz", "sourceFiles", "usageEvents"})
                accepted[kind] = body.is_object() && body.contains(kind) && body[kind].is_array() ? body[kind].size() : 0;
            return json_reply(200, {{"accepted", accepted}, {"errors", json::array()}});
        }
        if (route == "POST /api/auth/desktop/link")
            return json_reply(200, {{"code", kCode},
                                    {"pollUrl", std::string("http://localhost:3000/api/auth/desktop/poll?code=") + kCode},
                                    {"expiresAt", kExpiresAt}});
        if (route == "GET /api/auth/desktop/poll") {
            // By default the first poll reports "pending" and the second and later ones
            // "approved". The list must not be empty, and the reference stays valid because
            // handle() holds the mutex.
            const std::string& status = poll_states[std::min(polls++, poll_states.size() - 1)];
            json answer = {{"status", status}};
            // Hands out the key the keyed routes check at this moment, so a client can use it
            // straight away.
            if (status == "approved") answer["apiKey"] = key;
            return json_reply(200, answer);
        }
        return json_reply(404, {{"error", "not_found"}, {"message", "No route " + route}});
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        MerrowReply reply;
        {
            // Covers the record and the call counters together, so two requests at once cannot
            // take the same scripted step. serve() relies on this lock and takes none itself.
            std::lock_guard lk(mu);
            requests.push_back(RecordedRequest::of(req));
            const std::string route = req.method + " " + req.path;
            auto scripted = scripts.find(route);
            // A scripted route never reaches serve(), so a scripted poll does not advance `polls`
            // either.
            reply = scripted != scripts.end() ? scripted->second.next() : serve(route, req);
        }
        // Sleeps with the mutex free, so other requests and the setters go on during the delay.
        if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
        res.status = reply.status;
        // The first match wins: endless goes before drip, and drip before drop.
        if (reply.endless) {
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, ' ');
                // Never signals the end; the stream stops when the write fails because the client
                // has gone.
                return sink.write(block.data(), block.size());
            });
            return;
        }
        if (reply.drip.count() > 0) {
            res.set_content_provider(reply.body.size(), "application/json",
                                     [body = reply.body, drip = reply.drip](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The server calls again with the next offset until the
                                         // announced length is reached, so 3 bytes at a drip of
                                         // 100 ms take about 300 ms. The body is captured by value
                                         // because these calls come after handle() has returned.
                                         std::this_thread::sleep_for(drip);
                                         return sink.write(body.data() + offset, 1);
                                     });
            return;
        }
        if (!reply.drop) {
            res.set_content(reply.body, "application/json");
            return;
        }
        // Announces more than it sends; returning false closes the connection.
        res.set_content_provider(reply.body.size() + 64, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    }
};

FakeMerrow::FakeMerrow() : state_(std::make_shared<State>()) {
    // Fills the poll states before the server starts, since a poll needs at least one.
    script_poll({"pending", "approved"});
    auto handler = [st = state_.get()](const httplib::Request& req, httplib::Response& res) { st->handle(req, res); };
    state_->server.routes().Get(".*", handler);
    state_->server.routes().Post(".*", handler);
    state_->server.start();
    state_->base = state_->server.base_url();
}

FakeMerrow::~FakeMerrow() = default;

std::string FakeMerrow::base_url() const { return state_->base; }

void FakeMerrow::script(const std::string& route, std::vector<MerrowReply> replies) {
    std::lock_guard lk(state_->mu);
    // Replaces the whole Script, so its call count starts again at 0.
    state_->scripts[route] = Script{std::move(replies)};
}

void FakeMerrow::script_poll(std::vector<std::string> states) {
    std::lock_guard lk(state_->mu);
    state_->poll_states = std::move(states);
    // Without this a new list would start at the position the old one had reached.
    state_->polls = 0;
}

void FakeMerrow::accept_key(std::string key) {
    std::lock_guard lk(state_->mu);
    state_->key = std::move(key);
}

std::vector<RecordedRequest> FakeMerrow::requests() const {
    std::lock_guard lk(state_->mu);
    return state_->requests;
}
}  // namespace fakes
