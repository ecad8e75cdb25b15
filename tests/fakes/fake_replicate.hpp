#pragma once
// A loopback stand-in for the speech and language-model service. It speaks the four endpoints the
// core uses (POST /v1/files, POST /v1/predictions, POST /v1/models/{owner}/{name}/predictions,
// GET /v1/predictions/{id}), checks the "Token ..." authorisation, records every request, keeps
// uploads (served back under the address it answers), and plays scripted prediction progressions.
// Tests can queue replaced replies (gateway errors, malformed bodies) per endpoint.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "tests/fakes/loopback_server.hpp"

namespace fakes {
struct PredictionState {
    std::string status;  // "starting", "processing", "succeeded", "failed", "canceled"
    platform::json output = nullptr;
    platform::json error = nullptr;
};

enum class Endpoint { Upload, Create, CreateForModel, Read };

struct CannedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
};

struct StoredUpload {
    std::string field, file_name, content_type, bytes;
};

class FakeReplicate {
public:
    static constexpr const char* kToken = "r8_fake_token_123";
    explicit FakeReplicate(std::string token = kToken);
    ~FakeReplicate();

    std::string base_url() const;

    // What each read of a prediction reports, one state per read, the last one repeating. Applies
    // to predictions created after the call. Speech predictions default to starting, processing,
    // succeeded with a segments object; language-model runs to processing, then succeeded with a
    // list of text pieces.
    void script_predictions(std::vector<PredictionState> states);
    void script_model_runs(std::vector<PredictionState> states);
    // With a prefix, every succeeded language-model run answers the text pieces [prefix, the
    // request's input.prompt] instead of its scripted output; nullopt switches this off again.
    void echo_model_runs(std::optional<std::string> prefix);
    // The next request to `endpoint` gets this reply instead of the service's (first queued first).
    void inject(Endpoint endpoint, CannedReply reply);
    // Every prediction reply carries `usage.total_cost` unless switched off here.
    void report_cost(bool on);
    // The x-request-id header on every reply of the service (none when nullopt).
    void set_request_id(std::optional<std::string> value);

    std::vector<RecordedRequest> requests() const;
    std::vector<StoredUpload> uploads() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
}  // namespace fakes
