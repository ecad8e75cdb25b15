/*
 * Simulates a prediction service whose jobs advance by being read, not by time. The scripted
 * endpoints first pass through intake(), which records the request and may answer it with a queued
 * reply or a 401. A create then stores a prediction with its own copy of the current script, and
 * each read reports the next state of that copy. One non-recursive mutex guards the shared state,
 * so handlers release it before calling a helper that locks it again.
 */
#include "tests/fakes/fake_replicate.hpp"

#include <httplib.h>

#include <deque>
#include <map>

#include "tests/fakes/loopback_server.hpp"

namespace fakes {
using platform::json;

namespace {
// Fixed times keep replies the same from run to run; the 4 seconds from start to completion agree
// with the predict_time of 4.0 in prediction_json().
const char* kCreatedAt = "2024-05-01T10:00:00.000000Z";
const char* kStartedAt = "2024-05-01T10:00:01.000000Z";
const char* kCompletedAt = "2024-05-01T10:00:05.000000Z";

std::vector<PredictionState> default_speech_states() {
    // json::array keeps the outer list an array, while the pairs inside it become a single segment
    // object.
    json segments = {{"segments", json::array({{{"start", 0.0}, {"end", 1.0}, {"text", "Hello world"}}})}};
    return {{"starting"}, {"processing"}, {"succeeded", segments}};
}

std::vector<PredictionState> default_model_states() {
    return {{"processing"}, {"succeeded", json::array({"Hello", " ", "world"})}};
}

// One created job. `states` is its private copy of the script, so later script calls leave it
// alone, and `reads` counts the reads answered so far.
struct Prediction {
    std::string id, model, version;
    json input;
    std::vector<PredictionState> states;
    size_t reads = 0;
};

bool is_terminal(const std::string& status) {
    return status == "succeeded" || status == "failed" || status == "canceled";
}
}  // namespace

struct FakeReplicate::State {
    std::string token;
    mutable std::mutex mu;
    std::vector<RecordedRequest> requests;
    std::vector<StoredUpload> uploads;
    std::map<std::string, Prediction> predictions;
    std::map<Endpoint, std::deque<CannedReply>> injected;
    std::vector<PredictionState> speech_states = default_speech_states();
    std::vector<PredictionState> model_states = default_model_states();
    std::optional<std::string> echo_prefix;
    bool cost = true;
    std::optional<std::string> request_id = "req_fake_0001";
    int next_id = 1;
    // Maps a file id to its position in `uploads`. Positions stay valid because uploads are only
    // appended. They differ from the number in the id, as files and predictions share next_id:
    // after file_1 and pred_2, file_3 is at position 1.
    std::map<std::string, size_t> upload_index;
    // Last, so that it stops serving before anything its handlers touch is destroyed.
    LoopbackServer server;

    // The caller must hold `mu`; locking here would deadlock, since intake() already has it.
    void record(const httplib::Request& req) { requests.push_back(RecordedRequest::of(req)); }

    // Records the request and answers the parts every endpoint shares: authorisation and queued
    // replacements. True when the reply is already written.
    bool intake(const httplib::Request& req, httplib::Response& res, Endpoint endpoint) {
        std::lock_guard lk(mu);
        record(req);
        auto& queue = injected[endpoint];
        // Only a request with the right token uses up a queued reply. One with a wrong token falls
        // through to the 401 and leaves the queue as it was.
        if (!queue.empty() && req.get_header_value("Authorization") == "Token " + token) {
            // a queued reply carries exactly its own headers
            CannedReply reply = std::move(queue.front());
            queue.pop_front();
            res.status = reply.status;
            for (const auto& [k, v] : reply.headers) res.set_header(k, v);
            res.set_content(reply.body, "application/json");
            return true;
        }
        // Set before the token check, so the 401 carries it too, as do the replies handlers write
        // after intake() returns false.
        if (request_id) res.set_header("x-request-id", *request_id);
        if (req.get_header_value("Authorization") != "Token " + token) {
            res.status = 401;
            res.set_content(R"({"detail":"You did not pass a valid authentication token","status":401,)"
                            R"("title":"Unauthenticated"})",
                            "application/json");
            return true;
        }
        return false;
    }

    // The state is passed apart from the prediction, so create() can show "starting" whatever the
    // script says. started_at is null only in "starting", and completed_at is null until a
    // terminal state. Call with `mu` held, because it reads `cost`.
    json prediction_json(const Prediction& p, const PredictionState& s) const {
        bool started = s.status != "starting";
        json j = {{"id", p.id},
                  {"model", p.model},
                  {"version", p.version},
                  {"input", p.input},
                  {"status", s.status},
                  {"output", s.output},
                  {"error", s.error},
                  {"logs", ""},
                  {"created_at", kCreatedAt},
                  {"started_at", started ? json(kStartedAt) : json(nullptr)},
                  {"completed_at", is_terminal(s.status) ? json(kCompletedAt) : json(nullptr)},
                  {"metrics", is_terminal(s.status) ? json{{"predict_time", 4.0}} : json::object()},
                  {"urls", {{"get", "/v1/predictions/" + p.id}, {"cancel", "/v1/predictions/" + p.id + "/cancel"}}}};
        if (cost) j["usage"] = {{"total_cost", 0.0042}};
        return j;
    }

    void create(const httplib::Request& req, httplib::Response& res, std::string model,
                const std::vector<PredictionState>& states) {
        auto body = json::parse(req.body, nullptr, false);
        // Only the presence of "input" is checked; its value may be of any JSON type and is echoed
        // back as it came.
        if (body.is_discarded() || !body.is_object() || !body.contains("input")) {
            res.status = 422;
            res.set_content(R"({"detail":"input is required","status":422})", "application/json");
            return;
        }
        std::lock_guard lk(mu);
        // Takes `mu` itself, so callers must have released it. The version is "" when the body
        // names none.
        Prediction p{"pred_" + std::to_string(next_id++), std::move(model), body.value("version", ""), body["input"],
                     states};
        res.status = 201;
        // Always reports "starting" and uses up no scripted state. With the default speech script
        // the create says starting, then the reads say starting, processing and succeeded. The
        // reply is built before the next line moves the prediction away.
        res.set_content(prediction_json(p, {"starting"}).dump(), "application/json");
        // std::move is only a cast here, so p.id is still intact when it is used as the key.
        predictions[p.id] = std::move(p);
    }
};

FakeReplicate::FakeReplicate(std::string token) : state_(std::make_shared<State>()) {
    state_->token = std::move(token);
    auto& srv = state_->server.routes();
    State* st = state_.get();

    srv.Post("/v1/files", [st](const httplib::Request& req, httplib::Response& res) {
        // True means the response is already written, so the handler must stop or it would
        // overwrite it.
        if (st->intake(req, res, Endpoint::Upload)) return;
        if (!req.has_file("content")) {
            res.status = 400;
            res.set_content(R"({"detail":"missing form part content","status":400})", "application/json");
            return;
        }
        auto part = req.get_file_value("content");
        std::lock_guard lk(st->mu);
        std::string id = "file_" + std::to_string(st->next_id++);
        // The size before the push is the position the new upload will take, 0 for the first.
        st->upload_index[id] = st->uploads.size();
        st->uploads.push_back({part.name, part.filename, part.content_type, part.content});
        json reply = {{"id", id},
                      {"name", part.filename},
                      {"content_type", part.content_type},
                      {"size", part.content.size()},
                      {"created_at", kCreatedAt},
                      {"urls", {{"get", st->server.base_url() + "/v1/files/" + id + "/download"}}}};
        res.status = 201;
        res.set_content(reply.dump(), "application/json");
    });
    // Does not go through intake(), so no token is needed and queued replies do not apply.
    srv.Get(R"(/v1/files/([^/]+)/download)", [st](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lk(st->mu);
        auto it = st->upload_index.find(req.matches[1]);
        if (it == st->upload_index.end()) {
            res.status = 404;
            return;
        }
        res.set_content(st->uploads[it->second].bytes, "application/octet-stream");
    });
    srv.Post("/v1/predictions", [st](const httplib::Request& req, httplib::Response& res) {
        if (st->intake(req, res, Endpoint::Create)) return;
        std::vector<PredictionState> states;
        {
            std::lock_guard lk(st->mu);
            // Copied in a scope of its own, because create() locks the same mutex.
            states = st->speech_states;
        }
        st->create(req, res, "", states);
    });
    srv.Post(R"(/v1/models/([^/]+)/([^/]+)/predictions)", [st](const httplib::Request& req, httplib::Response& res) {
        if (st->intake(req, res, Endpoint::CreateForModel)) return;
        std::vector<PredictionState> states;
        {
            std::lock_guard lk(st->mu);
            states = st->model_states;
            if (st->echo_prefix) {
                auto body = json::parse(req.body, nullptr, false);
                bool has_input = body.is_object() && body.contains("input") && body["input"].is_object();
                // A body without a usable prompt echoes "". If "input" is missing altogether,
                // create() answers 422 and the states built here are dropped.
                json prompt = has_input ? body["input"].value("prompt", json("")) : json("");
                // Changes the local copy, not the script. With the prefix "Echo: " and the prompt
                // "Hi" the succeeded state outputs ["Echo: ", "Hi"]; other states keep their
                // scripted output.
                for (auto& s : states)
                    if (s.status == "succeeded") s.output = json::array({*st->echo_prefix, prompt});
            }
        }
        // The two path captures form the model name, so /v1/models/a/b/predictions gives "a/b".
        st->create(req, res, std::string(req.matches[1]) + "/" + std::string(req.matches[2]), states);
    });
    srv.Get(R"(/v1/predictions/([^/]+))", [st](const httplib::Request& req, httplib::Response& res) {
        if (st->intake(req, res, Endpoint::Read)) return;
        std::lock_guard lk(st->mu);
        auto it = st->predictions.find(req.matches[1]);
        if (it == st->predictions.end()) {
            res.status = 404;
            res.set_content(R"({"detail":"Not found.","status":404})", "application/json");
            return;
        }
        Prediction& p = it->second;
        // With the default model script, reads 0, 1 and 2 pick index 0, 1 and 1: processing,
        // succeeded, succeeded. The script must hold at least one state. A read answered by
        // intake() does not get here, so it does not advance the prediction.
        const auto& s = p.states[std::min(p.reads, p.states.size() - 1)];
        ++p.reads;
        res.set_content(st->prediction_json(p, s).dump(), "application/json");
    });
    // Anything else is recorded too, and is not found.
    auto unknown = [st](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lk(st->mu);
        // Records directly, as intake() would need an endpoint and check the token.
        st->record(req);
        res.status = 404;
        res.set_content(R"({"detail":"Not found.","status":404})", "application/json");
    };
    // Routes are tried in the order they were added, so these catch-alls must stay behind the
    // specific ones.
    srv.Get(".*", unknown);
    srv.Post(".*", unknown);
    state_->server.start();
}

FakeReplicate::~FakeReplicate() = default;

std::string FakeReplicate::base_url() const { return state_->server.base_url(); }

void FakeReplicate::script_predictions(std::vector<PredictionState> states) {
    std::lock_guard lk(state_->mu);
    state_->speech_states = std::move(states);
}

void FakeReplicate::script_model_runs(std::vector<PredictionState> states) {
    std::lock_guard lk(state_->mu);
    state_->model_states = std::move(states);
}

void FakeReplicate::echo_model_runs(std::optional<std::string> prefix) {
    std::lock_guard lk(state_->mu);
    state_->echo_prefix = std::move(prefix);
}

void FakeReplicate::inject(Endpoint endpoint, CannedReply reply) {
    std::lock_guard lk(state_->mu);
    // Appended at the back while intake() takes from the front, so replies go out in the order
    // they were queued.
    state_->injected[endpoint].push_back(std::move(reply));
}

void FakeReplicate::report_cost(bool on) {
    std::lock_guard lk(state_->mu);
    state_->cost = on;
}

void FakeReplicate::set_request_id(std::optional<std::string> value) {
    std::lock_guard lk(state_->mu);
    state_->request_id = std::move(value);
}

std::vector<RecordedRequest> FakeReplicate::requests() const {
    std::lock_guard lk(state_->mu);
    return state_->requests;
}

std::vector<StoredUpload> FakeReplicate::uploads() const {
    std::lock_guard lk(state_->mu);
    return state_->uploads;
}
}  // namespace fakes
