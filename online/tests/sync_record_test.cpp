// The sync record of one transcript row, and the planning and merging of sync batches: pure
// computations, tested on rows and records built here.
#include <gtest/gtest.h>

#include "online/sync_batches.hpp"
#include "online/sync_record.hpp"

namespace {
using online::ZevuzoreduZyncRow;
using platform::json;

// The filename and created_at set here are what the record falls back on for its name and
// updatedAt, so a test that sets neither case_title nor completed_at still gets known values. The
// remaining columns keep their defaults until a test fills them.
ZevuzoreduZyncRow row_with(std::string status) {
    ZevuzoreduZyncRow row;
    row.id = "t1";
    row.filename = "hearing.mp3";
    row.status = std::move(status);
    row.created_at = "2026-01-02T03:04:05Z";
    return row;
}

// The two fixed arguments come back as projectId and sourceFileId, which the comparison of a whole
// record relies on.
json record_of(const ZevuzoreduZyncRow& row) { return online::build_transcript_sync_json("desktop_default_project", row, "sf_1"); }

// `success` is the JSON value true, since a 1 or the text "true" would not count as a finished
// step.
json steps_done(std::initializer_list<const char*> ids) {
    json steps = json::array();
    for (const char* id : ids) steps.push_back({{"stepId", id}, {"success", true}});
    return steps;
}

// These six ids make up the first stage, which is why three of them finished give the fraction 3/6
// in the percentages. Their order matters too, as the expected completedStepIds are built from
// this list. At namespace scope the array behind the list lives as long as the program, so the
// tests may iterate over it freely.
const std::initializer_list<const char*> kStage0 = {"multi-trm-channel-chunker", "chunk-manifest-to-channel-split-adapter",
                                                    "channel-volume-analysis", "channel-split-to-audio-location-adapter",
                                                    "audio-activity-scanner", "activity-to-audio-location-adapter"};

// The prefix stays out of the hash: "sf" and "ck" give the same number for the same key. The
// literal number pins the algorithm, so a change to what is hashed, such as leaving out the
// closing byte, shows up here even if the ids still differ from one another.
TEST(SyncRecord, StableIdsHashTheKeyAndAClosingByte) {
    EXPECT_EQ(online::stable_sync_id("sf", "abc"), "sf_17224545590736200989");
    EXPECT_EQ(online::stable_sync_id("ck", "abc"), "ck_17224545590736200989");
    EXPECT_NE(online::stable_sync_id("sf", "abd"), online::stable_sync_id("sf", "abc"));
}

TEST(SyncRecord, RecipeStepStatuses) {
    struct Case { const char* status; bool step; };
    const Case cases[] = {
        {"PENDING", false},            {"pEnDiNg", false},             // any letter case
        {"converting_audio", false},   {"", true},                     // the empty text counts as a step
        {"whisperx-transcription", true}, {"something-else", true},
        {" ERROR", true},              // untrimmed: not a lifecycle status
        {"\xC3\xA9RROR", true},        // only ASCII letters are upper-cased
    };
    // The quotes in the message make an empty status or a leading space visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(online::is_recipe_step_status(c.status), c.step) << '"' << c.status << '"';
}

// The third column follows from the status sent, not from the one stored: PENDING, PROCESSING and
// HUMAN_EDITING carry a pipeline, while COMPLETED, FAILED, EDIT_COMPLETED and CANCELLED do not. An
// unknown text is sent as PROCESSING, so " COMPLETED" with its leading space counts as still
// running.
TEST(SyncRecord, StatusIsMappedOntoTheServiceSet) {
    struct Case { const char* stored; const char* sent; bool pipeline; };
    const Case cases[] = {
        {"completed", "COMPLETED", false},   {"error", "FAILED", false},       {"FAILED", "FAILED", false},
        {"TRANSCRIBED", "HUMAN_EDITING", true}, {"AUDIO_ONLY", "PROCESSING", true},
        {"LLM_PROCESSING", "PROCESSING", true}, {" COMPLETED", "PROCESSING", true},  // white space around: unknown
        {"edit_completed", "EDIT_COMPLETED", false}, {"Cancelled", "CANCELLED", false},
        {"save-transcript", "PROCESSING", true}, {"PENDING", "PENDING", true},
    };
    for (const auto& c : cases) {
        const json record = record_of(row_with(c.stored));
        EXPECT_EQ(record["status"], c.sent) << c.stored;
        // The outer `contains` has to come first, because indexing a const JSON object with a
        // missing key is undefined behaviour, and the ended rows have no metadata at all.
        EXPECT_EQ(record.contains("metadata") && record["metadata"].contains("pipeline"), c.pipeline) << c.stored;
    }
}

// The expected numbers fit 20 points for each of five stages: 20 * (base + fraction), rounded,
// with 99 as the ceiling. Three chunks of ten on base 1 give 20 * 1.3 = 26. No finished chunk
// gives 20 * 1.05 = 21. A finished stage held to 0.99 gives 20 * 1.99 = 39.8, so 40.
TEST(SyncRecord, PipelinePercentages) {
    json stage01 = steps_done(kStage0);
    stage01.push_back({{"stepId", "whisperx-transcription-chunked"}, {"success", true}});
    stage01.push_back({{"stepId", "whisperx-transcription"}, {"success", true}});
    // Assigning a JSON value copies it whole, so each longer list starts from the shorter one and
    // leaves that one unchanged.
    json stage012 = stage01;
    stage012.push_back({{"stepId", "speaker-summary"}, {"success", true}});
    stage012.push_back({{"stepId", "channel-based-speaker-assignment"}, {"success", true}});
    json all = stage012;
    for (const char* id : {"australian-spelling", "court-formatting", "save-transcript"})
        all.push_back({{"stepId", id}, {"success", true}});
    // One of the two steps of the fourth stage is finished and the current one counts as 0.15, so
    // the fraction is 1.15 / 2 = 0.575 and the result 20 * 3.575 = 71.5, rounded up to 72.
    json court = stage012;
    court.push_back({{"stepId", "australian-spelling"}, {"success", true}});
    // Here whisperx-transcription is missing, so only the first stage is complete without a gap.
    // Although the current step belongs to a later stage, the base stays at 1: 20 * (1 + 0.075) =
    // 21.5, rounded up to 22.
    json speakers_gap = steps_done(kStage0);
    speakers_gap.push_back({{"stepId", "whisperx-transcription-chunked"}, {"success", true}});
    // The finished chunks are written in lower case and the others in upper case, so the count of
    // three also shows that letter case does not matter.
    json three_of_ten = json::array();
    for (int i = 0; i < 10; ++i) three_of_ten.push_back({{"status", i < 3 ? "completed" : "PENDING"}});
    json none_of_ten = json::array();
    for (int i = 0; i < 10; ++i) none_of_ten.push_back({{"status", "PENDING"}});

    struct Case { const char* status; json steps; json chunks; int percent; const char* why; };
    const Case cases[] = {
        {"PENDING", steps_done({"multi-trm-channel-chunker", "channel-volume-analysis", "audio-activity-scanner"}),
         nullptr, 10, "no current step: base 0, fraction 3/6"},
        {"whisperx-transcription-chunked", steps_done(kStage0), three_of_ten, 26, "chunks 3 of 10, any case"},
        {"whisperx-transcription-chunked", steps_done(kStage0), none_of_ten, 21, "chunk fraction held at 0.05"},
        {"whisperx-transcription-chunked", stage01, none_of_ten, 40, "stage done: fraction 1.0, held to 0.99"},
        {"save-transcript", all, nullptr, 99, "never 100"},
        {"court-formatting", court, nullptr, 72, "(1 + 0.15) / 2 on base 3, half rounded up"},
        {"speaker-summary", speakers_gap, nullptr, 22, "prefix 1 caps the base; (0 + 0.15) / 2 of stage 2, 21.5 up"},
    };
    for (const auto& c : cases) {
        ZevuzoreduZyncRow row = row_with(c.status);
        row.step_results = c.steps.dump();
        // A null in the table leaves the column unset, which is a different input from a column
        // that holds an empty list.
        if (!c.chunks.is_null()) row.chunk_progress = c.chunks.dump();
        const json pipeline = record_of(row)["metadata"]["pipeline"];
        EXPECT_EQ(pipeline["percent"], c.percent) << c.why;
    }
    // The loop above looks at the percentage alone. This row is compared as a whole object, so a
    // missing, renamed or additional pipeline member fails as well.
    ZevuzoreduZyncRow chunked = row_with("whisperx-transcription-chunked");
    chunked.step_results = steps_done(kStage0).dump();
    chunked.chunk_progress = three_of_ten.dump();
    json expected = {{"chunkDone", 3}, {"chunkTotal", 10}, {"percent", 26}, {"stepId", "whisperx-transcription-chunked"}};
    expected["completedStepIds"] = std::vector<std::string>(kStage0.begin(), kStage0.end());
    EXPECT_EQ(record_of(chunked)["metadata"]["pipeline"], expected);
}

// The columns are given as raw text so that malformed JSON can be tried too. The status is PENDING
// because it yields a pipeline and yet is no recipe step, which is why stepId has to be the empty
// text in each row.
TEST(SyncRecord, CompletedStepsAndChunks) {
    struct Case { const char* steps; const char* chunks; json completed; bool has_chunks; const char* why; };
    const Case cases[] = {
        {R"([{"stepId":"a","success":1},{"stepId":"b","success":"true"},{"stepId":" speaker-summary ","success":true}])",
         "[]", json::array({"speaker-summary"}), false, "only success true counts; ids trimmed; empty chunk list"},
        {R"([{"stepId":"a","success":true},{"stepId":"a","success":true},{"stepId":"  ","success":true},5])",
         R"({"status":"COMPLETED"})", json::array({"a", "a"}), false, "duplicates kept, blanks skipped; chunks not an array"},
        {"not json", R"([{"status":" completed"},{"status":1}])", json::array(), true, "untrimmed chunk status"},
    };
    for (const auto& c : cases) {
        ZevuzoreduZyncRow row = row_with("PENDING");
        row.step_results = c.steps;
        row.chunk_progress = c.chunks;
        const json pipeline = record_of(row)["metadata"]["pipeline"];
        EXPECT_EQ(pipeline["completedStepIds"], c.completed) << c.why;
        EXPECT_EQ(pipeline.contains("chunkTotal"), c.has_chunks) << c.why;
        // The default of -1 tells an absent chunkDone from a count of zero. In the last row the
        // member exists and is 0, since neither " completed" nor the number 1 is a finished
        // status.
        EXPECT_EQ(pipeline.value("chunkDone", -1), c.has_chunks ? 0 : -1) << c.why;
        EXPECT_EQ(pipeline["stepId"], "") << c.why;
    }
}

// An ended status keeps the pipeline out of the record, so the members seen here come from the
// columns alone. The comparison with a complete object fails on an unexpected member as well as on
// a missing one.
TEST(SyncRecord, MembersFromTheirColumns) {
    ZevuzoreduZyncRow row = row_with("COMPLETED");
    json bare = record_of(row);
    EXPECT_EQ(bare, json({{"createdAt", "2026-01-02T03:04:05Z"}, {"id", "t1"}, {"llmScrubbed", nullptr},
                          {"llmText", nullptr}, {"name", "hearing.mp3"}, {"projectId", "desktop_default_project"},
                          {"renderedText", nullptr}, {"sourceFileId", "sf_1"}, {"status", "COMPLETED"},
                          {"updatedAt", "2026-01-02T03:04:05Z"}, {"version", 1}}))
        << "a bare ended row: eleven members, no metadata";

    // The same row is now filled with awkward values, one column after another. `bare` was
    // computed earlier and is not affected.
    row.case_title = "  R v Smith ";
    row.completed_at = " ";
    row.rendered_text = "\t";
    row.llm_text = " text ";
    row.channel_files = " null ";
    row.channel_config = "{nope";
    row.cost_by_stage_json = "\xC2\xA0{}";  // a no-break space is not JSON white space here
    row.raw_json = "\xC2\xA0[1]";           // but is trimmed from the other JSON columns
    // JSON has no way to write infinity, so the member has to stay in the record with the value
    // null.
    row.total_ai_cost_usd = std::numeric_limits<double>::infinity();
    row.total_input_tokens = -5;
    row.progress_percent = 12.5;
    const json record = record_of(row);
    EXPECT_EQ(record["name"], "R v Smith");
    EXPECT_EQ(record["caseTitle"], "  R v Smith ");
    EXPECT_EQ(record["updatedAt"], record["createdAt"]) << "a blank completed_at";
    EXPECT_TRUE(record["renderedText"].is_null());
    EXPECT_EQ(record["llmText"], " text ") << "sent as stored";
    // The presence is asserted before the value is read: a column holding the JSON text null is
    // sent as a null member, whereas text that is not JSON leaves the member out. Reading a
    // missing key of the const record would be undefined.
    ASSERT_TRUE(record.contains("channelFiles"));
    EXPECT_TRUE(record["channelFiles"].is_null()) << "the JSON text null";
    EXPECT_FALSE(record.contains("channelConfig")) << "not JSON";
    EXPECT_FALSE(record.contains("costByStageJson")) << "read as stored";
    // raw_json goes out under this name and in parsed form, as the array [1] and not as its text.
    EXPECT_EQ(record["currentWordsJson"], json::array({1}));
    EXPECT_TRUE(record["totalAiCostUsd"].is_null()) << "not finite";
    EXPECT_EQ(record["totalInputTokens"], -5);
    EXPECT_EQ(record["progressPercent"], 12.5);

    // A title made of white space alone, the ideographic kind included, counts as none: the name
    // falls back to the filename and caseTitle is left out. A real title is trimmed for the name
    // but keeps its spaces in caseTitle.
    ZevuzoreduZyncRow blank_title = row_with("COMPLETED");
    blank_title.case_title = " \xE3\x80\x80 ";  // an ideographic space
    EXPECT_EQ(record_of(blank_title)["name"], "hearing.mp3");
    EXPECT_FALSE(record_of(blank_title).contains("caseTitle"));
}

TEST(SyncRecord, Metadata) {
    std::string text;
    // This gives 600 characters in 1200 bytes. The preview limit counts characters, so 500 of them
    // end at byte 1000; a limit of 500 bytes would keep only 250.
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";  // two bytes each
    struct Case { const char* status; std::optional<std::string> case_metadata; std::optional<double> duration;
                  std::optional<std::string> full_text; json expected; const char* why; };
    // The JSON null suppresses the whole member, even with a duration and a text at hand. An array
    // cannot take named members, so it passes through without the pipeline its PENDING status
    // would otherwise add. In the fourth row the stored durationSec of 0 gives way to the column's
    // 61.5. Broken JSON is treated as absent, and the preview then starts a new object.
    const Case cases[] = {
        {"COMPLETED", std::nullopt, std::nullopt, " ", nullptr, "nothing to carry: no member"},
        {"COMPLETED", "null", 3.0, "x", nullptr, "the JSON null: no member"},
        {"PENDING", "[1,2]", 3.0, "x", json::array({1, 2}), "an array unchanged, nothing added"},
        {"COMPLETED", R"({"court":"A","durationSec":0})", 61.5, std::nullopt, json({{"court", "A"}, {"durationSec", 61.5}}),
         "added members replace"},
        {"COMPLETED", "{broken", std::nullopt, text, json({{"fullTextPreview", text.substr(0, 1000)}}),
         "500 characters, never a split one"},
    };
    for (const auto& c : cases) {
        ZevuzoreduZyncRow row = row_with(c.status);
        row.case_metadata = c.case_metadata;
        row.duration = c.duration;
        row.full_text = c.full_text;
        const json record = record_of(row);
        // A null in the table means that the member must be absent; a member present with the
        // value null would fail.
        if (c.expected.is_null()) {
            EXPECT_FALSE(record.contains("metadata")) << c.why;
        } else {
            EXPECT_EQ(record["metadata"], c.expected) << c.why;
        }
    }
    const json pending = record_of(row_with("PENDING"));
    EXPECT_EQ(pending["metadata"].size(), 1u);
    EXPECT_TRUE(pending["metadata"].contains("pipeline")) << "a pending row carries only its progress";
}

// A record whose compact text takes exactly `bytes` bytes.
json record_of_size(size_t bytes) { return json{{"p", std::string(bytes - 8, 'x')}}; }

// Comparing only the sizes keeps a failure message short, where whole batches could print
// megabytes of filler text.
std::vector<size_t> batch_sizes(const std::vector<online::SyncBatch>& plan) {
    std::vector<size_t> sizes;
    for (const auto& b : plan) sizes.push_back(b.size());
    return sizes;
}

// Both limits are tried separately: the 20-byte records can only reach the item limit, the large
// ones only the byte limit. A record too large for any batch is neither dropped nor an error; it
// travels alone, and its small neighbours are not joined across it, since that would change the
// order.
TEST(SyncBatches, Planning) {
    struct Case { std::vector<size_t> records; std::vector<size_t> batches; const char* why; };
    const Case cases[] = {
        {{}, {}, "nothing to plan"},
        {std::vector<size_t>(40, 20), {40}, "40 small records"},
        {std::vector<size_t>(41, 20), {40, 1}, "the item limit"},
        {std::vector<size_t>(81, 20), {40, 40, 1}, "twice"},
        {{4194302, 4194303}, {2}, "2 + a + 1 + b = 8388608 exactly: shared"},
        {{4194302, 4194304}, {1, 1}, "one byte more: split"},
        {{20, 9000000, 20}, {1, 1, 1}, "an oversized record alone"},
        {{5000000, 5000000}, {1, 1}, "two large records"},
    };
    for (const auto& c : cases) {
        std::vector<json> records;
        for (size_t i = 0; i < c.records.size(); ++i) {
            records.push_back(record_of_size(c.records[i]));
            // Two of the cases differ by a single byte, so the helper's arithmetic is checked
            // against the real serialiser before the plan is judged.
            ASSERT_EQ(platform::dump_json(records.back()).size(), c.records[i]);
        }
        const auto plan = online::chunk_zevuzoreduz_for_sync(std::move(records), online::kSyncBatchByteLimit,
                                                             online::kSyncBatchItemLimit);
        EXPECT_EQ(batch_sizes(plan), c.batches) << c.why;
    }
    std::vector<json> ordered;
    for (int i = 0; i < 45; ++i) ordered.push_back(json{{"i", i}});
    // The 45 records take 396 bytes as one array (350 of text, 44 commas, 2 brackets), well under
    // 1000, so the item limit makes the split and the order is checked across a batch border.
    const auto plan = online::chunk_zevuzoreduz_for_sync(ordered, 1000, 40);
    int next = 0;
    for (const auto& batch : plan)
        for (const auto& record : batch) EXPECT_EQ(record["i"], next++) << "order kept";
    // Without this count the loop would also pass for an empty plan or one that lost its last
    // records.
    EXPECT_EQ(next, 45);
}

TEST(SyncBatches, Merging) {
    const json one = json::array({1});
    // A single answer is handed back as it came, so it gains no batchCount, unlike the merged
    // answers below.
    EXPECT_EQ(online::merge_sync_batch_responses({one}), one) << "one answer unchanged, even not an object";

    // In the second row 3.0 is left out although it is a whole number, because it is written as a
    // fraction, while a plain 0 is kept as a member. The last row uses the largest 64-bit unsigned
    // number, which a signed or floating-point sum would damage, and its answer 5, though no
    // object, still counts towards the batchCount of 3.
    struct Case { std::vector<json> answers; json expected; const char* why; };
    const Case cases[] = {
        {{json::parse(R"({"accepted":{"transcripts":40,"usageEvents":3},"billing":{"plan":"a"},"errors":[{"path":"x"},{"path":"y"}]})"),
          json::parse(R"({"accepted":{"transcripts":1,"sourceFiles":2},"errors":[{"path":"z"}]})")},
         json::parse(R"({"accepted":{"sourceFiles":2,"transcripts":41,"usageEvents":3},"batchCount":2,"billing":{"plan":"a"},
                         "errors":[{"path":"x"},{"path":"y"},{"path":"z"}]})"),
         "sums, errors in order, the only billing"},
        {{json::parse(R"({"accepted":{"a":-1,"b":2.5,"c":3.0,"d":"3","e":0,"f":null,"g":{}},"billing":1,"errors":{}})"),
          json::parse(R"({"billing":null})")},
         json::parse(R"({"accepted":{"e":0},"batchCount":2,"billing":null,"errors":[]})"),
         "only non-negative integer literals count; the last billing wins, null too"},
        {{json::parse(R"({"accepted":{"n":18446744073709551615}})"), json::parse(R"({"accepted":{"n":0}})"), json(5)},
         json::parse(R"({"accepted":{"n":18446744073709551615},"batchCount":3,"errors":[]})"),
         "u64 counts; no billing member when none has one"},
    };
    for (const auto& c : cases) EXPECT_EQ(online::merge_sync_batch_responses(c.answers), c.expected) << c.why;
}
}  // namespace
