/*
 * Sends recordings to the speech service, starts predictions on them and reads predictions back.
 * Each of the three calls reads the credentials afresh, builds its request with
 * replicate::request, sends it with replicate::exchange and turns a status outside 2xx into a
 * failure text. The address an upload answers can serve as audio_url of the next prediction
 * request. Both prediction calls end in prediction_reply, so they decode alike and differ in their
 * failure prefix and in the secrets to hide. The configuration status comes from the settings and
 * the environment alone, without asking the service.
 */
#include "pipeline/replicate_client.hpp"

#include <fmt/format.h>

#include "commands/decode.hpp"
#include "desktop/file_bytes.hpp"
#include "pipeline/replicate_api.hpp"
#include "pipeline/replicate_credentials.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"

namespace pipeline {
using platform::json;
using platform::ordered_json;
namespace http = platform::http;

namespace {
constexpr const char* kNoToken = "Replicate token not configured";

// The last component of the path, as the service should name the file.
std::optional<std::string> file_name_of(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    // Trailing slashes are gone by now, so "/a/b.wav/" gives "b.wav". The loop keeps a lone "/",
    // whose remainder after the slash is empty and is refused below.
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !platform::is_valid_utf8(name)) return std::nullopt;
    return std::string(name);
}

// The `get` field of the reply's `urls` object; other keys are ignored.
Result<std::string> upload_address(const json& reply) {
    // Each level's type is checked before its key is looked up, so a reply of the wrong shape is
    // reported as a wrong type and not as a missing field. The caller puts "Invalid JSON: " in
    // front.
    if (!reply.is_object()) return fail(commands::invalid_type(reply, "struct UrlsResp"));
    auto urls = reply.find("urls");
    if (urls == reply.end()) return fail(commands::missing_field("urls"));
    if (!urls->is_object()) return fail(commands::invalid_type(*urls, "struct Urls"));
    auto get = urls->find("get");
    if (get == urls->end()) return fail(commands::missing_field("get"));
    return commands::read_string(*get);
}

// An unset value and one of white space alone both count as missing.
bool non_blank(const std::optional<std::string>& s) { return s && !platform::trim_white_space(*s).empty(); }

// "{prefix}: 503 Service Unavailable - {what the service said}" for a reply outside 2xx.
std::unexpected<std::string> status_failure(std::string_view prefix, const http::Response& response,
                                            std::initializer_list<std::string_view> secrets) {
    // The body passes through replicate::said because a service may echo the request, token
    // included, in its error answer.
    return fail(fmt::format("{}: {} - {}", prefix, http::status_text(response.status), replicate::said(response.body, secrets)));
}

// A 2xx prediction reply as the record, or the command's status failure.
Result<ordered_json> prediction_reply(const http::Response& response, std::string_view failure_prefix,
                                      std::initializer_list<std::string_view> secrets) {
    // The status is settled first, because read_prediction expects the body of a 2xx reply.
    if (!response.ok()) return status_failure(failure_prefix, response, secrets);
    auto record = replicate::read_prediction(response.body, replicate::request_id_of(response));
    // The decoder quotes what it read last, which may be an echo.
    if (!record) return fail("Invalid JSON: " + replicate::said(record.error(), secrets));
    return std::move(*record);
}
// The upload is sent from memory; a recording of several hours stays well below this.
constexpr std::uint64_t kUploadFileLimit = 2048 * desktop::kMiB;
}  // namespace

// A missing token, an unreadable file or a path without a usable last component ends the call
// before anything is sent. The whole file is held in memory until the exchange is over.
Result<std::string> upload_file_to_replicate(const std::string& file_path) {
    platform::log::info("Uploading file to Replicate: " + file_path);
    auto credentials = TRY(read_replicate_credentials());
    if (!credentials.replicate_token) return fail(kNoToken);
    const std::string& token = *credentials.replicate_token;
    auto bytes = desktop::read_file_bytes(file_path, kUploadFileLimit);
    if (!bytes) return fail("Failed to read file: " + bytes.error());
    auto name = file_name_of(file_path);
    if (!name) return fail("Invalid file name");

    auto request = TRY(replicate::request("POST", "/v1/files", token));
    // This must stay ahead of the next statement, which moves the bytes away: the size would no
    // longer be that of the file, and the limit would lose the time added for it. At one second
    // for every 64 kB, a 64 MB recording gets about 1000 seconds on top of the usual limit.
    request.total_limit = replicate::upload_time_limit(bytes->size());
    request.file_part = http::FilePart{"content", *name, "application/octet-stream", std::move(*bytes)};
    auto response = TRY(replicate::exchange(request));
    if (!response.ok()) return status_failure("File upload failed", response, {token});
    auto reply = platform::parse_json(response.body);
    if (!reply) return fail("Invalid JSON: " + reply.error());
    auto url = upload_address(*reply);
    if (!url) return fail("Invalid JSON: " + url.error());
    return *url;
}

// The request's own hf_token is not read here: the caller settles the fallback first and passes
// the result, which is written even when empty. Address, prompt, model version and webhook come
// from the request; the other options are the same for every prediction.
json prediction_body(const PredictionRequest& r, const std::string& hf_token) {
    json input = {{"align_output", true},
                  {"audio_file", r.audio_url},
                  {"batch_size", 2},
                  {"debug", false},
                  {"diarization", true},
                  {"huggingface_access_token", hf_token},
                  {"initial_prompt", r.prompt},
                  {"language", "en"},
                  {"language_detection_max_tries", 5},
                  {"language_detection_min_prob", 0},
                  {"temperature", 0},
                  {"vad_offset", 0.363},
                  {"vad_onset", 0.5}};
    json body = {{"input", std::move(input)}, {"version", r.model_version}};
    // Both webhook keys are written together or not at all. The filter asks for a call when the
    // prediction has ended, not for its intermediate states.
    if (r.webhook_url) {
        body["webhook"] = *r.webhook_url;
        body["webhook_events_filter"] = json::array({"completed"});
    }
    return body;
}

Result<ordered_json> create_replicate_prediction(const PredictionRequest& r) {
    auto credentials = TRY(read_replicate_credentials());
    // A token in the request wins over the stored one, and an empty one means "use the stored". It
    // does not spare the read above: unreadable settings fail the call even when the request
    // brings both tokens.
    std::optional<std::string> token = r.api_token.empty() ? credentials.replicate_token : r.api_token;
    // Unlike the service token, a missing Hugging Face token is no failure here; an empty string
    // goes into the body.
    std::string hf_token = !r.hf_token.empty() ? r.hf_token : credentials.hf_token.value_or("");
    if (!token) return fail(kNoToken);
    platform::log::info("Creating Replicate prediction for: " + r.audio_url);

    auto request = TRY(replicate::request("POST", "/v1/predictions", *token));
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = platform::dump_json(prediction_body(r, hf_token));
    auto response = TRY(replicate::exchange(request));
    // Both tokens travelled with this request, one in the header and one in the body, so a reply
    // that echoes its input may hold either.
    return prediction_reply(response, "Replicate API error", {*token, hf_token});
}

// Reads the prediction's present state once and does not wait for it to end; a prediction still
// running is an ordinary answer.
Result<ordered_json> get_replicate_prediction(const std::string& prediction_id) {
    platform::log::info("Getting Replicate prediction: " + prediction_id);
    auto credentials = TRY(read_replicate_credentials());
    if (!credentials.replicate_token) return fail(kNoToken);
    auto request = TRY(replicate::request("GET", replicate::prediction_path(prediction_id), *credentials.replicate_token));
    auto response = TRY(replicate::exchange(request));
    return prediction_reply(response, "Prediction fetch failed", {*credentials.replicate_token});
}

// A stored token goes before the environment: with both set the source is "db", with only the
// variable "env", and with a variable of blanks "none". The flag has to describe the settings row
// alone. Derived from the effective token, which already includes the fallback, it would report an
// environment token as "db".
ReplicateConfigStatus config_status_of(bool stored_token_set, const std::optional<std::string>& hf_token) {
    bool env_set = non_blank(platform::env_var("REPLICATE_API_TOKEN"));
    ReplicateConfigStatus status;
    status.source = stored_token_set ? "db" : env_set ? "env" : "none";
    // Derived from the source, so the two fields cannot contradict each other.
    status.configured = status.source != "none";
    status.hf_configured = non_blank(hf_token);
    return status;
}

Result<ReplicateConfigStatus> replicate_config_status() {
    auto credentials = TRY(read_replicate_credentials());
    return config_status_of(TRY(stored_replicate_token_set()), credentials.hf_token);
}

}  // namespace pipeline
