#include <gtest/gtest.h>

#include "pipeline/replicate_llm.hpp"
#include "replicate_fixture.hpp"

using namespace replicate_tests;
using fakes::CannedReply;
using fakes::Endpoint;
using fakes::PredictionState;
using fakes::ScopedEnv;
using namespace std::chrono;
using namespace std::string_literals;

namespace {
// A clock that moves only when the run pauses (plus a millisecond per reading, as a real poll
// takes some time), so the deadline is reached without waiting.
struct FakePacing {
    steady_clock::time_point t{};
    int pauses = 0;
    pipeline::LlmPacing pacing() {
        pipeline::LlmPacing p;
        p.now = [this] { return t += milliseconds(1); };
        p.sleep = [this](milliseconds d) {
            t += d;
            ++pauses;
        };
        return p;
    }
};

std::string outcome(const Result<platform::ordered_json>& r) {
    return r ? "text: " + (*r)["text"].get<std::string>() : r.error();
}
}  // namespace

TEST(ReplicateLlm, OutcomesOfTheRun) {
    ReplicateSetup s;
    struct Case { std::vector<CannedReply> poll_replies; std::vector<PredictionState> states; std::string outcome; };
    const Case cases[] = {
        // a failing poll costs only time; list pieces are joined, a number among them skipped
        {{{502, "bad gateway"}}, {{"succeeded", json::array({"Hel", "lo", 7, " there"})}}, "text: Hello there"},
        {{}, {{"processing"}, {"succeeded", "whole text"}}, "text: whole text"},  // a text output is taken whole
        {{}, {{"succeeded", json::array()}}, "text: "},                          // an empty list is the empty text
        {{}, {{"succeeded", {{"a", 1}}}}, "Unexpected output format from LLM"},
        {{}, {{"succeeded", nullptr}}, "Unexpected output format from LLM"},
        {{}, {{"failed", nullptr, "CUDA out of memory"}}, "LLM prediction failed: CUDA out of memory"},
        // an error that is not text reads as unknown
        {{}, {{"failed", nullptr, {{"code", 1}}}}, "LLM prediction failed: Unknown error"},
        {{}, {{"canceled"}}, "LLM prediction canceled: Unknown error"},
        // a 2xx poll body that is not JSON ends the run
        {{{200, "{oops"}}, {{"succeeded", "x"}}, "Poll JSON error: " + platform::parse_json("{oops").error()},
        // a poll reply without a text status keeps polling
        {{{200, R"({"status":5})"}}, {{"succeeded", "late"}}, "text: late"},
    };
    for (const auto& c : cases) {
        s.fake.script_model_runs(c.states);
        for (const auto& r : c.poll_replies) s.fake.inject(Endpoint::Read, r);
        FakePacing clock;
        EXPECT_EQ(outcome(pipeline::run_replicate_llm("sys", "user", std::nullopt, clock.pacing())), c.outcome);
    }
}

TEST(ReplicateLlm, ResultRecordAndRequests) {
    ReplicateSetup s;
    s.fake.script_model_runs({{"processing"}, {"succeeded", json::array({"A", "B"})}});
    FakePacing clock;
    auto r = pipeline::run_replicate_llm("Be brief.", "Hello", std::nullopt, clock.pacing());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(platform::dump_json(*r),
              R"({"text":"AB","predictionId":"pred_1","metrics":{"predict_time":4.0},"usage":{"total_cost":0.0042},)"
              R"("predictionStatus":"succeeded","predictionCreatedAt":"2024-05-01T10:00:00.000000Z",)"
              R"("predictionStartedAt":"2024-05-01T10:00:01.000000Z",)"
              R"("predictionCompletedAt":"2024-05-01T10:00:05.000000Z","predictionError":null,)"
              R"("requestId":"req_fake_0001","model":"meta/meta-llama-3-70b-instruct"})");
    EXPECT_EQ(clock.pauses, 2);  // the first poll comes one pause after creation
    auto requests = s.fake.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/v1/models/meta/meta-llama-3-70b-instruct/predictions");
    EXPECT_EQ(requests[0].body,
              R"({"input":{"max_tokens":16384,"prompt":"Hello","system_prompt":"Be brief.","temperature":0.1,"top_p":0.9}})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].path, "/v1/predictions/pred_1");
    EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);

    // no cost reported and no request id: both null
    s.fake.report_cost(false);
    s.fake.set_request_id(std::nullopt);
    s.fake.script_model_runs({{"succeeded", "x"}});
    auto bare = pipeline::run_replicate_llm("s", "u", "acme/tiny-model_v1.2", clock.pacing());
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ((*bare)["usage"], nullptr);
    EXPECT_EQ((*bare)["requestId"], nullptr);
    EXPECT_EQ((*bare)["model"], "acme/tiny-model_v1.2");
}

TEST(ReplicateLlm, DeadlineEndsARunThatNeverFinishes) {
    ReplicateSetup s;
    s.fake.script_model_runs({{"processing"}});
    FakePacing clock;
    auto r = pipeline::run_replicate_llm("s", "u", std::nullopt, clock.pacing());
    EXPECT_EQ(outcome(r), "LLM prediction timed out after 5 minutes");
    EXPECT_EQ(clock.pauses, 300);
}

TEST(ReplicateLlm, CreationFailures) {
    ReplicateSetup s;
    struct Case { CannedReply reply; std::string error; };
    const Case cases[] = {
        {{503, "busy"}, "Replicate API error (503 Service Unavailable): busy"},
        {{201, "not json"}, "Invalid JSON from create: " + platform::parse_json("not json").error()},
        {{201, R"({"id":42,"status":"starting"})"}, "No prediction id in response"},  // the id must be text
    };
    for (const auto& c : cases) {
        s.fake.inject(Endpoint::CreateForModel, c.reply);
        FakePacing clock;
        EXPECT_EQ(outcome(pipeline::run_replicate_llm("s", "u", std::nullopt, clock.pacing())), c.error);
    }
}

TEST(ReplicateLlm, ModelNameMustBeOwnerSlashName) {
    ReplicateSetup s;
    const char* refused[] = {
        "meta/llama?x=1",   // a query would change the request
        "../files",         // dot segments would climb out of /v1/models
        "a/..",
        "a/b/c",            // one owner, one name
        "llama",
        "/b",
        "a/",
        "own er/x",
        "a/b#frag",
    };
    for (const char* model : refused) {
        FakePacing clock;
        auto r = pipeline::run_replicate_llm("s", "u", std::string(model), clock.pacing());
        ASSERT_FALSE(r) << model;
        EXPECT_EQ(r.error(), "Invalid model name: "s + model +
                                 " (expected owner/name of letters, digits, '.', '_' and '-')");
    }
    EXPECT_TRUE(s.fake.requests().empty());
}

TEST(ReplicateLlm, CommandRunsAgainstTheService) {
    ReplicateSetup s;
    s.fake.script_model_runs({{"succeeded", json::array({"Yes", "."})}});
    auto r = s.h.invoke("run_replicate_llm", {{"systemPrompt", "s"}, {"userText", "u"}, {"modelVersion", nullptr}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["text"], "Yes.");

    ScopedEnv none("REPLICATE_API_TOKEN", std::nullopt);
    EXPECT_EQ(error_of(s.h.invoke("run_replicate_llm", {{"systemPrompt", "s"}, {"userText", "u"}})),
              "Replicate token not configured. Add one in Settings → API Tokens.");
}
