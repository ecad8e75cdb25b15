/*
 * Exposes a FakeReplicate's test controls over HTTP on a second server, so that another process
 * can script it. GET routes dump what the fake has recorded, and POST routes convert a JSON body
 * and call the matching setter. Conversion finishes before the setter runs, so a rejected body
 * leaves the fake unchanged.
 */
#include "tests/fakes/fake_replicate_control.hpp"

#include <httplib.h>

#include <map>
#include <stdexcept>

namespace fakes {
using platform::json;

namespace {
const std::map<std::string, Endpoint> kEndpoints = {
    {"upload", Endpoint::Upload},
    {"create", Endpoint::Create},
    {"create-for-model", Endpoint::CreateForModel},
    {"read", Endpoint::Read},
};

// Headers become an object, so a name that occurs twice would keep only its last value.
json request_json(const RecordedRequest& r) {
    json headers = json::object();
    for (const auto& [k, v] : r.headers) headers[k] = v;
    return {{"method", r.method}, {"path", r.path}, {"headers", headers}, {"body", r.body}};
}

std::vector<PredictionState> progression(const json& body) {
    // An empty list is refused because a read picks its state with size() - 1.
    if (!body.is_array() || body.empty()) throw std::invalid_argument("expected a non-empty list of states");
    std::vector<PredictionState> states;
    // "status" is required, and at() throws without it; "output" and "error" default to null.
    for (const auto& s : body)
        states.push_back({s.at("status").get<std::string>(), s.value("output", json(nullptr)), s.value("error", json(nullptr))});
    return states;
}

CannedReply canned(const json& body) {
    // A string body is sent as it stands, which allows invalid JSON: "oops" goes out as oops. Any
    // other value is serialised, so {"a":1} goes out as that text.
    CannedReply reply{body.at("status").get<int>(), body.at("body").is_string() ? body["body"].get<std::string>() : body["body"].dump()};
    const json headers = body.value("headers", json::object());
    for (const auto& [k, v] : headers.items()) reply.headers.emplace_back(k, v.get<std::string>());
    return reply;
}

// Runs one control action on the parsed body; a malformed body is answered 400.
template <class F>
httplib::Server::Handler action(F apply) {
    return [apply](const httplib::Request& req, httplib::Response& res) {
        // Catches parse errors, missing fields and wrong types alike, so the helpers above can
        // simply throw.
        try {
            apply(json::parse(req.body));
            res.set_content("{}", "application/json");
        } catch (const std::exception& e) {
            res.status = 400;
            res.set_content(platform::dump_json(json{{"error", e.what()}}), "application/json");
        }
    };
}
}  // namespace

FakeReplicateControl::FakeReplicateControl(FakeReplicate& fake) {
    auto& srv = server_.routes();
    // The handlers keep this pointer, so the fake must outlive this object.
    FakeReplicate* f = &fake;
    srv.Get("/__fake/requests", [f](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& r : f->requests()) list.push_back(request_json(r));
        res.set_content(platform::dump_json(list), "application/json");
    });
    srv.Get("/__fake/uploads", [f](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& u : f->uploads()) list.push_back({{"name", u.file_name}, {"size", u.bytes.size()}});
        res.set_content(platform::dump_json(list), "application/json");
    });
    srv.Post("/__fake/predictions", action([f](const json& body) { f->script_predictions(progression(body)); }));
    srv.Post("/__fake/model-runs", action([f](const json& body) { f->script_model_runs(progression(body)); }));
    srv.Post("/__fake/echo", action([f](const json& body) {
        const json& prefix = body.at("prefix");
        // A null prefix switches echoing off, while a missing one makes at() throw and gives a
        // 400.
        f->echo_model_runs(prefix.is_null() ? std::nullopt : std::optional(prefix.get<std::string>()));
    }));
    srv.Post("/__fake/inject", action([f](const json& body) {
        auto endpoint = kEndpoints.find(body.at("endpoint").get<std::string>());
        if (endpoint == kEndpoints.end()) throw std::invalid_argument("unknown endpoint " + body["endpoint"].dump());
        f->inject(endpoint->second, canned(body));
    }));
    srv.Post("/__fake/cost", action([f](const json& body) { f->report_cost(body.at("on").get<bool>()); }));
    server_.start();
}
}  // namespace fakes
