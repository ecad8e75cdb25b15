/*
 * Runs one prompt on a hosted language model and blocks the calling thread until the answer is
 * there. The token and the model name are checked first, since the name becomes part of the URL;
 * create then posts the prediction, and poll_until_done asks for its state until it ends or time
 * runs out. The last poll reply supplies both the text and the facts of the result, while the
 * request id comes from the creation reply.
 */
#include "pipeline/replicate_llm.hpp"

#include <fmt/format.h>

#include <thread>

#include "pipeline/replicate_api.hpp"
#include "pipeline/replicate_credentials.hpp"
#include "platform/log.hpp"

namespace pipeline {
using platform::json;
using platform::ordered_json;
namespace http = platform::http;

namespace {
// Plain ASCII ranges, so the locale plays no part, and '/', '%' and '?' stay out of the URL path.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// "." and ".." consist of permitted characters and need their own test, because as path segments
// they would point elsewhere.
bool is_name_part(std::string_view part) {
    return !part.empty() && part != "." && part != ".." && std::ranges::all_of(part, is_name_char);
}

// Carries no model or version: the model is chosen by the path that create builds.
json creation_body(const std::string& system_prompt, const std::string& user_text) {
    return {{"input",
             {{"max_tokens", 16384},
              {"prompt", user_text},
              {"system_prompt", system_prompt},
              {"temperature", 0.1},
              {"top_p", 0.9}}}};
}

// A key that is missing or holds anything but a string gives null, so the caller can write the
// field in every case.
json text_or_null(const json& reply, const char* key) {
    auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? *it : json(nullptr);
}

// Keeps whatever type the service sent, for fields such as metrics that need not be text.
json value_or_null(const json& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() ? json(nullptr) : *it;
}

// A text output is taken whole; a list gives its text pieces joined without separator.
Result<std::string> joined_output(const json& reply) {
    // ["Hel", 5, "lo"] gives "Hello", as pieces that are not strings are skipped. An empty list
    // gives an empty text, whereas a missing or null output is a failure.
    auto it = reply.find("output");
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
    if (it == reply.end() || !it->is_array()) return fail("Unexpected output format from LLM");
    std::string text;
    for (const auto& piece : *it)
        if (piece.is_string()) text += piece.get_ref<const std::string&>();
    return text;
}

struct Created {
    std::string id;
    std::optional<std::string> request_id;
};

Result<Created> create(const std::string& model, const json& body, const std::string& token) {
    auto request = TRY(replicate::request("POST", "/v1/models/" + model + "/predictions", token));
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = platform::dump_json(body);
    auto response = http::send(request);
    if (!response) return fail("HTTP error creating prediction: " + response.error().text);
    if (!response->ok())
        return fail(fmt::format("Replicate API error ({}): {}", http::status_text(response->status),
                                replicate::said(response->body, {token})));
    auto reply = platform::parse_json(response->body);
    if (!reply) return fail("Invalid JSON from create: " + reply.error());
    // A reply that is not an object gives end() here, so the one test below covers a wrong shape,
    // a missing id and an id that is not a string.
    auto id = reply->is_object() ? reply->find("id") : reply->end();
    if (id == reply->end() || !id->is_string()) return fail("No prediction id in response");
    return Created{id->get<std::string>(), replicate::request_id_of(*response)};
}

// Polls until the prediction succeeds (its last reply) or the run must end.
Result<json> poll_until_done(const std::string& id, const std::string& token, const LlmPacing& pacing) {
    // Counted from after the creation, so the time spent on that exchange is not part of the
    // bound. With the defaults of 300000 ms and a pause of 1000 ms, there are at most about 300
    // polls.
    auto deadline = pacing.now() + pacing.deadline;
    auto request = TRY(replicate::request("GET", replicate::prediction_path(id), token));
    for (;;) {
        // Checked only between polls: a round begun just before the deadline still sleeps and
        // sends, so the run can exceed it by one pause and one exchange. The failure ends the
        // waiting here; no cancellation is sent to the service.
        if (pacing.now() > deadline) return fail("LLM prediction timed out after 5 minutes");
        // The pause also precedes the first poll. Since a reply outside 2xx returns to the top of
        // the loop, it too is followed by the deadline check and a pause, never by an immediate
        // retry.
        if (pacing.sleep) pacing.sleep(pacing.poll_interval);
        else std::this_thread::sleep_for(pacing.poll_interval);
        auto response = http::send(request);
        // A transport failure ends the run at once, unlike an error status, which is polled again.
        if (!response) return fail("Poll HTTP error: " + response.error().text);
        if (!response->ok()) continue;  // a gateway error or a rate limit only costs time
        auto reply = platform::parse_json(response->body);
        if (!reply) return fail("Poll JSON error: " + reply.error());
        // A missing status or one that is not text becomes null, which matches none of the final
        // states below, so polling goes on as for a running prediction.
        json status = reply->is_object() ? text_or_null(*reply, "status") : json(nullptr);
        if (status == "succeeded") return std::move(*reply);
        if (status == "failed" || status == "canceled") {
            json error = text_or_null(*reply, "error");
            return fail(fmt::format("LLM prediction {}: {}", status.get<std::string>(),
                                    error.is_string() ? replicate::said(error.get<std::string>(), {token}) : std::string("Unknown error")));
        }
    }
}
}  // namespace

Status check_model_name(const std::string& model) {
    // Splits at the first slash. In "a/b/c" the second part is "b/c", whose slash is no name
    // character, so a further segment is refused; "meta/" fails on its empty second part.
    auto slash = model.find('/');
    if (slash != std::string::npos && is_name_part(std::string_view(model).substr(0, slash)) &&
        is_name_part(std::string_view(model).substr(slash + 1)))
        return {};
    return fail(fmt::format("Invalid model name: {} (expected owner/name of letters, digits, '.', '_' and '-')",
                            platform::lossy_utf8(model)));
}

Result<ordered_json> run_replicate_llm(const std::string& system_prompt, const std::string& user_text,
                                       const std::optional<std::string>& model_version, const LlmPacing& pacing) {
    auto credentials = TRY(read_replicate_credentials());
    if (!credentials.replicate_token) return fail("Replicate token not configured. Add one in Settings → API Tokens.");
    const std::string& token = *credentials.replicate_token;
    // Despite its name, the argument holds an owner/name pair. The default replaces only an absent
    // value; an empty string has no slash and is refused by the check below.
    std::string model = model_version.value_or(kDefaultLlmModel);
    TRY_STATUS(check_model_name(model));
    // Logs the size of the input, not its text.
    platform::log::info(fmt::format("[run_replicate_llm] Creating LLM prediction via model {} ({} chars of input)",
                                    model, user_text.size()));

    auto created = TRY(create(model, creation_body(system_prompt, user_text), token));
    platform::log::info("[run_replicate_llm] Prediction created: " + created.id);
    json last = TRY(poll_until_done(created.id, token, pacing));
    std::string text = TRY(joined_output(last));
    platform::log::info(fmt::format("[run_replicate_llm] Prediction succeeded ({} chars)", text.size()));

    // The keys keep the order in which they are set here. A fact the last reply lacks is written
    // as null, so the result has the same keys for every model.
    ordered_json result;
    result["text"] = text;
    result["predictionId"] = created.id;
    result["metrics"] = value_or_null(last, "metrics");
    result["usage"] = value_or_null(last, "usage");
    result["predictionStatus"] = text_or_null(last, "status");
    result["predictionCreatedAt"] = text_or_null(last, "created_at");
    result["predictionStartedAt"] = text_or_null(last, "started_at");
    result["predictionCompletedAt"] = text_or_null(last, "completed_at");
    result["predictionError"] = text_or_null(last, "error");
    result["requestId"] = created.request_id ? json(*created.request_id) : json(nullptr);
    result["model"] = model;
    return result;
}
}  // namespace pipeline
