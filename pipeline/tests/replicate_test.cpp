/*
 * Exercises the Replicate commands over real HTTP against servers on the loopback interface, from
 * the dispatcher down to the bytes on the wire. Most tests queue replies in FakeReplicate with
 * inject or a script, invoke a command, then check both the command's answer and the requests the
 * fake recorded. The address and tokens come from environment variables, so they are set by
 * ScopedEnv objects that live as long as the calls that need them. Further tests cover refused
 * addresses, redaction of tokens in errors and logs, and the limits on the size and duration of an
 * answer.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pipeline/replicate_api.hpp"
#include "replicate_fixture.hpp"
#include "tests/fakes/loopback_server.hpp"

using namespace replicate_tests;
using fakes::CannedReply;
using fakes::Endpoint;
using fakes::FakeReplicate;
using testing_support::ScopedEnv;
using namespace std::string_literals;

namespace {
// Empty tokens count as not given, so the configured ones are used. A null webhook and an empty
// one are different requests: null adds no webhook keys to the body, "" adds both.
json prediction_args(std::string api_token = "", std::string hf_token = "", json webhook = nullptr) {
    return {{"audioUrl", "https://files.example/a.mp3"}, {"webhookUrl", webhook},
            {"modelVersion", "victor/whisperx:abc123"},  {"apiToken", api_token},
            {"hfToken", hf_token},                       {"prompt", ""},
            {"caseMetadata", nullptr}};
}

// The stream is a temporary, closed at the end of its statement, so the bytes are written out
// before the path is returned. Binary mode keeps them unchanged.
std::string write_file(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
}  // namespace

TEST(ReplicateUpload, SendsTheFileAsPartContentAndAnswersItsAddress) {
    ReplicateSetup s;
    testing_support::TempDir dir;
    // The s suffix is needed: it keeps the length of the literal, while a plain C string would end
    // at the zero byte after "ID3". The bytes include zero and 0xff, so an upload that treats the
    // file as text would be noticed.
    std::string bytes = "ID3\x00\x01\xff audio"s;
    std::string path = write_file(dir.path(), "hearing 01.mp3", bytes);

    auto url = s.h.invoke("upload_file_to_replicate", {{"filePath", path}});
    ASSERT_TRUE(url) << url.error();
    // The address is the urls.get value of the fake's reply, handed on unchanged.
    EXPECT_EQ(*url, s.fake.base_url() + "/v1/files/file_1/download");
    auto uploads = s.fake.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].field, "content");
    EXPECT_EQ(uploads[0].file_name, "hearing 01.mp3");
    EXPECT_EQ(uploads[0].content_type, "application/octet-stream");
    EXPECT_EQ(uploads[0].bytes, bytes);
    EXPECT_EQ(s.fake.requests().at(0).header("Authorization"), "Token "s + FakeReplicate::kToken);
}

TEST(ReplicateUpload, Failures) {
    ReplicateSetup s;
    testing_support::TempDir dir;
    std::string file = write_file(dir.path(), "a.mp3", "x");
    // sent tells whether a request must have reached the service, which separates failures before
    // the upload from failures in reading its answer.
    struct Case { std::string path; std::optional<CannedReply> reply; std::string error; bool sent; };
    const Case cases[] = {
        // unreadable paths fail with the system's cause before anything is sent
        {dir.path(), std::nullopt, "Failed to read file: Is a directory (os error 21)", false},
        {dir.path() + "/missing.mp3", std::nullopt, "Failed to read file: No such file or directory (os error 2)",
         false},
        // a refusal names the status with its reason phrase and the body
        {file, CannedReply{503, "upstream down"}, "File upload failed: 503 Service Unavailable - upstream down", true},
        // a reply that lacks urls.get cannot be used
        {file, CannedReply{201, R"({"urls":{"put":"x"}})"}, "Invalid JSON: missing field `get`", true},
        {file, CannedReply{201, R"({"id":"f"})"}, "Invalid JSON: missing field `urls`", true},
        // keys beside urls are ignored
        {file, CannedReply{201, R"({"id":"f","urls":{"get":"https://x/f","other":1},"size":3})"}, "ok: \"https://x/f\"",
         true},
    };
    for (const auto& c : cases) {
        // Requests pile up over the cases, so each case is measured by the difference.
        size_t before = s.fake.requests().size();
        // An injected reply answers one request. It is queued only for cases that send one, or it
        // would be left over for the next case.
        if (c.reply) s.fake.inject(Endpoint::Upload, *c.reply);
        // A success is written as "ok: " and the JSON of the reply, hence the quotes around the
        // address in the last case.
        EXPECT_EQ(error_of(s.h.invoke("upload_file_to_replicate", {{"filePath", c.path}})), c.error) << c.path;
        EXPECT_EQ(s.fake.requests().size() - before, c.sent ? 1u : 0u) << c.path;
    }
}

TEST(ReplicatePrediction, RequestBodyIsExactlyTheFixture) {
    ReplicateSetup s;
    ASSERT_TRUE(s.h.invoke("create_replicate_prediction", prediction_args()));
    // The last argument is an empty string and not null, which is the difference the second body
    // shows.
    ASSERT_TRUE(s.h.invoke("create_replicate_prediction", prediction_args("", "", "")));
    auto requests = s.fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The body is compared as text, so a new parameter, another key order or a number written as
    // 0.0 instead of 0 fails the test.
    const char* input =
        R"({"align_output":true,"audio_file":"https://files.example/a.mp3","batch_size":2,"debug":false,)"
        R"("diarization":true,"huggingface_access_token":"","initial_prompt":"","language":"en",)"
        R"("language_detection_max_tries":5,"language_detection_min_prob":0,"temperature":0,"vad_offset":0.363,)"
        R"("vad_onset":0.5})";
    // no webhook: exactly "input" and "version"
    EXPECT_EQ(requests[0].body, R"({"input":)"s + input + R"(,"version":"victor/whisperx:abc123"})");
    // an empty webhook still adds both webhook keys
    EXPECT_EQ(requests[1].body, R"({"input":)"s + input +
                                    R"(,"version":"victor/whisperx:abc123","webhook":"","webhook_events_filter":["completed"]})");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/predictions");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Token "s + FakeReplicate::kToken);
}

TEST(ReplicatePrediction, TokenSources) {
    // The parts are set up one by one instead of through ReplicateSetup, because each case needs
    // its own token variables.
    testing_support::TempHome home;
    FakeReplicate fake("arg-token");
    ScopedEnv base("REPLICATE_API_BASE_URL", fake.base_url());
    testing_support::Harness h;
    struct Case { std::optional<std::string> env, hf_env; std::string api, hf, sent_token, sent_hf; };
    const Case cases[] = {
        {"env-token", std::nullopt, "", "", "Token env-token", ""},           // no argument: the configured token
        {"env-token", std::nullopt, "arg-token", "", "Token arg-token", ""},  // an argument wins
        {"env-token", "hf-env", "", "", "Token env-token", "hf-env"},         // the configured HF token
        {"env-token", "hf-env", "", "hf-arg", "Token env-token", "hf-arg"},   // an HF argument wins
    };
    for (const auto& c : cases) {
        // Both variables hold for one iteration only, so no case inherits the tokens of the one
        // before.
        ScopedEnv token("REPLICATE_API_TOKEN", c.env);
        ScopedEnv hf("HF_TOKEN", c.hf_env);
        (void)h.invoke("create_replicate_prediction", prediction_args(c.api, c.hf));
        // The outcome of the call does not matter here, only what was sent, so the newest request
        // is taken whether or not it was accepted.
        auto last = fake.requests().back();
        EXPECT_EQ(last.header("Authorization"), c.sent_token) << c.api;
        EXPECT_EQ(json::parse(last.body)["input"]["huggingface_access_token"], c.sent_hf) << c.hf;
    }
    // nowhere a token: refused before any request
    ScopedEnv token("REPLICATE_API_TOKEN", std::nullopt);
    size_t before = fake.requests().size();
    // One argument object carries the keys of all three commands. The file path does not exist, so
    // the expected text also shows that the token is checked before the file is read.
    for (const char* command : {"create_replicate_prediction", "get_replicate_prediction", "upload_file_to_replicate"}) {
        json args = prediction_args();
        args["predictionId"] = "p";
        args["filePath"] = "/nonexistent";
        EXPECT_EQ(error_of(h.invoke(command, args)), "Replicate token not configured") << command;
    }
    EXPECT_EQ(fake.requests().size(), before);
}

TEST(ReplicatePrediction, ReplyReading) {
    ReplicateSetup s;
    // Shared by the cases that need a header, so that they differ only in whether the body names a
    // request id of its own.
    const std::vector<std::pair<std::string, std::string>> with_id = {{"x-request-id", "req-header"}};
    struct Case { CannedReply reply; std::string expected; };
    const Case cases[] = {
        // only the listed keys; absent ones null; the header supplies the request id
        {{201, R"({"id":"p1","status":"starting","created_at":"2024-01-01T00:00:00Z","input":{"x":1}})", with_id},
         R"(ok: {"completedAt":null,"createdAt":"2024-01-01T00:00:00Z","error":null,"id":"p1","metrics":null,)"
         R"("output":null,"requestId":"req-header","startedAt":null,"status":"starting","usage":null})"},
        // camelCase times are read too; a request id in the body wins over the header
        {{201, R"({"id":"p1","status":"odd","startedAt":"T","requestId":"req-body"})", with_id},
         R"(ok: {"completedAt":null,"createdAt":null,"error":null,"id":"p1","metrics":null,"output":null,)"
         R"("requestId":"req-body","startedAt":"T","status":"odd","usage":null})"},
        // a header value outside visible ASCII counts as absent
        {{201, R"({"id":"p1","status":"starting"})", {{"x-request-id", "r\xc3\xa9q"}}},
         R"(ok: {"completedAt":null,"createdAt":null,"error":null,"id":"p1","metrics":null,"output":null,)"
         R"("requestId":null,"startedAt":null,"status":"starting","usage":null})"},
        // a record without its id or with a mistyped field is unreadable as a whole
        {{201, R"({"status":"starting"})"}, "Invalid JSON: missing field `id`"},
        {{201, R"({"id":"p1","status":"failed","error":{"msg":"x"}})"}, "Invalid JSON: invalid type: map, expected a string"},
        {{201, R"(<html>)"}, "Invalid JSON: " + platform::parse_json("<html>").error()},
        // a refusal: status, reason phrase and body exactly
        {{503, R"({"detail":"busy"})"}, R"(Replicate API error: 503 Service Unavailable - {"detail":"busy"})"},
        {{502, ""}, "Replicate API error: 502 Bad Gateway - "},
    };
    // Accepted and refused replies go through the same comparison: error_of turns a success into
    // "ok: " and JSON with sorted keys, so completedAt comes first.
    for (const auto& c : cases) {
        s.fake.inject(Endpoint::Create, c.reply);
        EXPECT_EQ(error_of(s.h.invoke("create_replicate_prediction", prediction_args())), c.expected) << c.reply.body;
    }
}

TEST(ReplicatePrediction, ReadsFollowTheScriptedProgression) {
    ReplicateSetup s;
    // Creating the prediction uses up none of these states: the first read still gets "starting",
    // and the third gets "succeeded" with its output.
    s.fake.script_predictions({{"starting"}, {"processing"}, {"succeeded", {{"segments", json::array()}}}});
    auto created = s.h.invoke("create_replicate_prediction", prediction_args());
    ASSERT_TRUE(created) << created.error();
    std::string id = (*created)["id"];
    EXPECT_EQ((*created)["requestId"], "req_fake_0001");
    std::vector<std::string> statuses;
    json last;
    for (int i = 0; i < 3; ++i) {
        auto read = s.h.invoke("get_replicate_prediction", {{"predictionId", id}});
        ASSERT_TRUE(read) << read.error();
        statuses.push_back((*read)["status"]);
        // After the loop this holds the third read, the one that carries the output.
        last = *read;
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"starting", "processing", "succeeded"}));
    EXPECT_EQ(last["output"], json({{"segments", json::array()}}));
    EXPECT_EQ(last["usage"], json({{"total_cost", 0.0042}}));  // the fake reports a cost by default
    EXPECT_EQ(last["metrics"], json({{"predict_time", 4.0}}));
    EXPECT_EQ(s.fake.requests().back().path, "/v1/predictions/" + id);
    EXPECT_EQ(s.fake.requests().back().body, "");

    // An injected reply goes before the scripted states. A failed read has its own wording,
    // "Prediction fetch failed", unlike the "Replicate API error" of a creation.
    s.fake.inject(Endpoint::Read, {404, R"({"detail":"Not found."})"});
    EXPECT_EQ(error_of(s.h.invoke("get_replicate_prediction", {{"predictionId", id}})),
              R"(Prediction fetch failed: 404 Not Found - {"detail":"Not found."})");
    // an id is one path segment: it cannot reach another endpoint
    (void)s.h.invoke("get_replicate_prediction", {{"predictionId", "../files?x=1"}});
    // The target is compared because it shows the escapes as sent: "/" becomes %2F, "?" becomes
    // %3F and "=" becomes %3D, while the dots stay. The slash after them is no longer a separator,
    // so the id cannot climb a level.
    EXPECT_EQ(s.fake.requests().back().target, "/v1/predictions/..%2Ffiles%3Fx%3D1");
}

TEST(ReplicateTransport, FailuresAndAddressRules) {
    testing_support::TempHome home;
    // A token has to be configured, or each call would stop at the token check before it looked at
    // the address.
    ScopedEnv token("REPLICATE_API_TOKEN", "tok");
    testing_support::Harness h;
    std::string dead;
    {
        // Starting a server yields a well-formed address with a real port. The end of this block
        // destroys it, so nothing listens there when the address is used.
        fakes::LoopbackServer gone;
        gone.start();
        dead = gone.base_url();
    }
    {
        // a refused connection is recognisable as a network failure to the interface's retry
        ScopedEnv base("REPLICATE_API_BASE_URL", dead);
        auto r = h.invoke("get_replicate_prediction", {{"predictionId", "p"}});
        ASSERT_FALSE(r);
        // Only the start is fixed; the rest of the text describes the cause and may differ between
        // systems.
        EXPECT_TRUE(r.error().starts_with("HTTP error: network error: ")) << r.error();
    }
    {
        // plain http to a real host is refused before the token could travel in clear text
        ScopedEnv base("REPLICATE_API_BASE_URL", "http://api.example.com");
        EXPECT_EQ(error_of(h.invoke("get_replicate_prediction", {{"predictionId", "p"}})),
                  "REPLICATE_API_BASE_URL must be an https:// address (plain http:// only for a loopback host): "
                  "http://api.example.com");
    }
}

TEST(ReplicateSecrets, TokensStayOutOfErrorsAndLogs) {
    // Has to come first, since it installs the log sink: lines written earlier would not be in the
    // file searched below.
    log_file();
    ReplicateSetup s;
    // Replaces the unset HF_TOKEN of the setup. Being declared after s, it is undone first, so the
    // variables are restored in the right order.
    ScopedEnv hf("HF_TOKEN", "hf_secret_456");
    // a service that echoes what it was sent
    s.fake.inject(Endpoint::Create, {422, "bad input: hf_secret_456 / "s + FakeReplicate::kToken});
    auto r = s.h.invoke("create_replicate_prediction", prediction_args());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Replicate API error: 422 Unprocessable Entity - bad input: [redacted] / [redacted]");
    // The injected refusal is used up, so this call succeeds and the log also covers the ordinary
    // path.
    ASSERT_TRUE(s.h.invoke("create_replicate_prediction", prediction_args()));
    ASSERT_TRUE(s.h.invoke("get_replicate_config_status"));
    std::string log = log_text();
    // This search gives the next two their meaning: an empty log would pass them without showing
    // anything.
    EXPECT_NE(log.find("Creating Replicate prediction for: https://files.example/a.mp3"), std::string::npos) << log;
    EXPECT_EQ(log.find(FakeReplicate::kToken), std::string::npos) << log;
    EXPECT_EQ(log.find("hf_secret_456"), std::string::npos) << log;
}

// Answers that are too big, errors that are long, and echoes of both tokens in any escape: the
// error text is short, bounded in memory and carries neither token.
TEST(ReplicateSecrets, BigAndEchoingAnswers) {
    testing_support::TempHome home;
    const std::string token = "r8_h/online_TOKEN", hf = "hf_x/y_SECRET";
    FakeReplicate fake(token);
    ScopedEnv base("REPLICATE_API_BASE_URL", fake.base_url());
    ScopedEnv api("REPLICATE_API_TOKEN", token);
    ScopedEnv hf_env("HF_TOKEN", hf);
    testing_support::Harness h;
    struct Case { const char* why; CannedReply reply; std::string error_start; };
    // The last two cases test size: 50u << 20 is 52428800 characters of error body, and the final
    // answer is a single byte over kMaxAnswerBytes, so it fails as a transport error although its
    // status is 201.
    const Case cases[] = {
        {"an echo with escaped slashes, as JSON", {422, R"({"detail":"bad token r8_h\/online_TOKEN"})"},
         R"(Replicate API error: 422 Unprocessable Entity - {"detail":"bad token [redacted]"})"},
        {"the request body echoed, its tokens in \\u escapes", {400, R"({"input":{"huggingface_access_token":"\u0068f_x\/y_SECRET"},"t":"r8_h\u002fonline_TOKEN"})"},
         R"(Replicate API error: 400 Bad Request - {"input":{"huggingface_access_token":"[redacted]"},"t":"[redacted]"})"},
        {"an echo in a text body", {502, "upstream said r8_h\\/online_TOKEN and hf_x/y_SECRET"},
         "Replicate API error: 502 Bad Gateway - upstream said [redacted] and [redacted]"},
        {"a 50 MB error body", {500, std::string(50u << 20, 'e')}, "Replicate API error: 500 Internal Server Error - eeee"},
        {"an answer larger than the bound", {201, std::string(pipeline::replicate::kMaxAnswerBytes + 1, ' ')}, "HTTP error: "},
    };
    for (const auto& c : cases) {
        fake.inject(Endpoint::Create, c.reply);
        auto r = h.invoke("create_replicate_prediction", prediction_args());
        ASSERT_FALSE(r) << c.why;
        // Only the start is compared, as long texts are cut, and the failure message itself is
        // shortened to 400 characters to stay readable.
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.why << ": " << r.error().substr(0, 400);
        EXPECT_LT(r.error().size(), 1000u) << c.why;
        // The parts after the slash are searched for as well, so a redaction that stops at the
        // slash and leaves the tail of a token would be caught.
        for (const std::string& secret : {token, hf, std::string("r8_h\\/online_TOKEN"), std::string("online_TOKEN"), std::string("y_SECRET")})
            EXPECT_EQ(r.error().find(secret), std::string::npos) << c.why << ": " << r.error();
    }
}

// A service that trickles its answer two bytes at a time is let go once the exchange's bound has
// passed, and the error says the bound.
TEST(ReplicateTransport, ATricklingServiceIsLetGo) {
    testing_support::TempHome home;
    // Atomic because the handler reads it on a server thread. It is declared before the server and
    // so outlives it, as the handler refers to it until the server is gone.
    std::atomic<bool> done{false};
    fakes::LoopbackServer trickle;
    trickle.routes().Post("/v1/predictions", [&](const httplib::Request&, httplib::Response& res) {
        // The provider is called again as long as it returns true, so the answer has no end until
        // done is set; returning false then lets the handler finish.
        res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            if (done) return false;
            sink.write("{ ", 2);
            // Something arrives about every 100 ms, so a limit on silence between two reads would
            // not end this. Only a limit on the whole exchange does, here after about ten pieces.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        });
    });
    trickle.start();
    ScopedEnv base("REPLICATE_API_BASE_URL", trickle.base_url());
    ScopedEnv api("REPLICATE_API_TOKEN", std::string(FakeReplicate::kToken));
    testing_support::Harness h;
    // The limit is shared by the whole process, so it is saved here and put back right after the
    // call, before an ASSERT could leave the test early.
    const auto limit = pipeline::replicate::request_time_limit();
    pipeline::replicate::set_request_time_limit(std::chrono::seconds(1));
    auto r = h.invoke("create_replicate_prediction", prediction_args());
    pipeline::replicate::set_request_time_limit(limit);
    // Set before the assertions for the same reason: a failing one returns at once, and the
    // handler still has to be told to stop.
    done = true;
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("HTTP error: request timed out: ")) << r.error();
    // The "1 s" follows the limit set above, so the message reports the value in force and not a
    // fixed text.
    EXPECT_TRUE(r.error().ends_with("(an exchange with the service may take at most 1 s)")) << r.error();
    // Nothing is uploaded here; only the limit is computed. 2048u << 20 is 2147483648 bytes, which
    // still fits an unsigned 32-bit value. More than nine hours for it means that a link of about
    // 66 kB per second is still given enough time.
    EXPECT_GT(pipeline::replicate::upload_time_limit(2048u << 20), std::chrono::hours(9)) << "a long upload has its time";
}
