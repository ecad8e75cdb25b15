/*
 * Checks how a stored transcript row becomes the JSON payload of a package, and how a step result
 * is cut down for it. The payload tests first make a temporary home, then write a row with raw
 * column values, read it back through the store, build the payload with a fixed clock and parse
 * the written text, so one pass runs through store, builder and writer. The step table calls the
 * compacting function directly on JSON, and the last test goes through a stored row again to see
 * the list as a whole.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "analysis/peaks_cache.hpp"
#include "package/payload_builder.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using store_fixtures::sql_text;
using tavik_document::build_transcript_payload;
using tavik_document::compact_step_for_tavik_package;

namespace {
using Columns = std::vector<std::pair<const char*, std::string>>;  // column, SQL literal

// A whole second, so any fraction in updatedAt comes from the offset a test adds to it.
const std::chrono::system_clock::time_point kSecond{std::chrono::seconds(1767225600)};  // 2026-01-01 00:00:00
// Gives the builder a clock that stands still, so updatedAt can be compared exactly. The offset is
// captured by value because the returned function outlives this call. The cast is needed where the
// system clock ticks more coarsely than nanoseconds, as the conversion would not be implicit
// there.
tavik_document::Clock fixed(std::chrono::nanoseconds past) {
    return [past] { return kSecond + std::chrono::duration_cast<std::chrono::system_clock::duration>(past); };
}

// The payload of a stored row with the given columns, as its written text reads back.
json payload_of(const std::string& id, const Columns& columns, const std::vector<store::AudioChunkRow>& chunks = {},
                std::chrono::nanoseconds past = {}) {
    // The id is used three times: as the key of the row, in the audio path handed to the builder,
    // and as the executionId that some cases expect.
    store_fixtures::insert_transcript(id);
    // The values are SQL literals, so text has to arrive quoted, by sql_text or by hand as in
    // "'5'", while a number such as 93 is given bare.
    for (const auto& [column, literal] : columns) store_fixtures::set_raw(id, column, literal);
    auto row = store::get_transcript_sync(id);
    // The first test is for the read itself, the second for the row being there. ASSERT_TRUE
    // cannot be used here: it leaves the function with a plain return, which does not compile in
    // one that returns a value.
    EXPECT_TRUE(row && *row);
    auto payload = build_transcript_payload(**row, chunks, "/rec/" + id + ".trm", fixed(past));
    EXPECT_TRUE(payload);
    // Going through text compares what a reader of the package would get. Parsing also sorts the
    // members by name, which is why the expected texts in these tests list them alphabetically.
    return json::parse(tavik_document::transcript_payload_to_json(*payload));
}

// Puts an event of another kind in front of the given ones, so each case also shows that the
// search goes past events it does not want. The values are pasted in after a comma as raw JSON, so
// there must be at least one, with commas between several.
std::string provenance_events(const std::string& values) {
    return sql_text("[{\"kind\":\"other\",\"value\":1}," + values + "]");
}
}  // namespace

TEST(PayloadBuilder, RowWithNothingStored) {
    testing_support::TempHome home;
    json p = payload_of("bare", {});
    EXPECT_EQ(p["version"], 2);
    EXPECT_EQ(p["audioPath"], "/rec/bare.trm");
    EXPECT_EQ(p["words"], json::array());
    EXPECT_EQ(p["paragraphs"], json::array());
    EXPECT_EQ(p["audioChunks"], json::array());
    EXPECT_EQ(p["status"], "DONE");
    EXPECT_EQ(p["updatedAt"], "2026-01-01T00:00:00+00:00");
    // Members without a value are written as null and not left out. The count changes when such a
    // member is added, dropped or starts to get a value from a bare row, and then has to be
    // changed here too.
    int null_members = 0;
    for (const auto& [key, value] : p.items()) null_members += value.is_null();
    EXPECT_EQ(null_members, 18);
}

// Each case sets a few columns on an otherwise bare row and looks at one member. Words and
// paragraphs fall back to an empty list when the column does not hold an array. Selection history,
// step results, case metadata and channel peaks fall back to null on the wrong shape, and channel
// peaks also on an empty object. Notes, channel config, activity analysis and edit history take
// JSON of other types as it is, such as 7, true or "e".
TEST(PayloadBuilder, ColumnsBecomeMembers) {
    testing_support::TempHome home;
    // Used alone and with further events appended. The last event of this kind decides: r1
    // followed by r2 gives r2, and r1 followed by an event without a value gives no execution and
    // no recipe id. A value of null is still a value, so it does give an execution, with "unknown"
    // for the recipe's id and name.
    const std::string provenance = R"({"kind":"recipe.provenance","value":{"executedRecipeId":"r1",)"
                                   R"("executedRecipeName":"Court","startedAt":"2026-01-01T09:00:00+00:00"}})";
    // The what text is also the transcript id, so each case gets a row of its own. Where the
    // expected JSON holds an executionId, it repeats that text, and renaming the case means
    // changing both.
    struct Case {
        const char* what;
        Columns columns;
        const char* member;
        const char* expected;  // compact JSON of the member
    };
    // The step times add up as signed 64-bit integers. In the mixed list only 900 counts: 800.5
    // and 1e3 are floating point, "300" is text, 5 is no object and 18446744073709551615 is out of
    // range. The limit applies at each addition, not at the end: the largest value plus itself
    // stays 9223372036854775807, and the -1 after it gives 9223372036854775806. A total of 0, as
    // from 5 and -5, leaves totalExecutionTimeMs out, and completedAt is likewise absent when the
    // row has none.
    const Case cases[] = {
        {"words from an array", {{"raw_json", sql_text(R"([{"w":"a","b":1}])")}}, "words", R"([{"b":1,"w":"a"}])"},
        {"words from an object", {{"raw_json", sql_text(R"({"words":[1]})")}}, "words", "[]"},
        {"words from text that is not JSON", {{"raw_json", sql_text("hello")}}, "words", "[]"},
        {"paragraphs from a number", {{"paragraphs_json", "'5'"}}, "paragraphs", "[]"},
        {"case metadata of intake lines", {{"case_metadata", sql_text("Defendant: A B\nJudge: C")}}, "caseMetadata",
         "null"},
        {"case metadata as JSON", {{"case_metadata", sql_text(R"({"judge":"C","b":[]})")}}, "caseMetadata",
         R"({"b":[],"judge":"C"})"},
        {"scheduled start as stored", {{"scheduled_start_at", "'tomorrow'"}}, "scheduledStartAt", R"("tomorrow")"},
        {"duration", {{"duration", "93"}}, "duration", "93.0"},
        {"progress", {{"progress_percent", "12.5"}}, "progressPercent", "12.5"},
        {"reviewer status", {{"reviewer_status", "'checked'"}}, "reviewerStatus", R"("checked")"},
        {"selection history as an object", {{"selection_history_json", "'{}'"}}, "selectionHistory", "null"},
        {"empty checkpoints stay an empty list", {{"checkpoints_json", "'[]'"}}, "checkpoints", "[]"},
        {"channel peaks: an empty object", {{"channel_peaks_json", "'{}'"}}, "channelPeaks", "null"},
        {"channel peaks: an array", {{"channel_peaks_json", "'[1]'"}}, "channelPeaks", "null"},
        {"channel peaks: a string", {{"channel_peaks_json", sql_text("\"p\"")}}, "channelPeaks", "null"},
        {"channel peaks: the JSON null", {{"channel_peaks_json", "'null'"}}, "channelPeaks", "null"},
        {"channel peaks: one member", {{"channel_peaks_json", sql_text(R"({"0":{"bins":1}})")}}, "channelPeaks",
         R"({"0":{"bins":1}})"},
        {"notes: the JSON null", {{"notes_json", "'null'"}}, "notesJson", "null"},
        {"notes: a number", {{"notes_json", "'7'"}}, "notesJson", "7"},
        {"channel files", {{"channel_files", sql_text(R"({"channelPaths":["/a"],"allMixPath":"/m"})")}},
         "channelFiles", R"({"allMixPath":"/m","channelPaths":["/a"]})"},
        {"channel config", {{"channel_config", "'[1]'"}}, "channelConfig", "[1]"},
        {"activity analysis", {{"activity_analysis", "'true'"}}, "activityAnalysis", "true"},
        {"overtalk regions", {{"overtalk_regions", "'[]'"}}, "overtalkRegions", "[]"},
        {"edit history", {{"edit_history_json", "'\"e\"'"}}, "editHistory", R"("e")"},
        {"step results that do not parse", {{"step_results", "'[1,'"}}, "stepResults", "null"},
        {"step results that are no list", {{"step_results", "'{}'"}}, "stepResults", "null"},
        {"steps without provenance", {{"step_results", sql_text(R"([{"stepId":"x"}])")}}, "recipeExecution", "null"},
        {"no provenance: no recipe id", {{"step_results", "'[]'"}}, "recipeId", "null"},
        {"provenance with steps that do not parse",
         {{"timing_events_json", provenance_events(provenance)}, {"step_results", "'nope'"}}, "recipeExecution",
         R"({"executionId":"provenance with steps that do not parse","provenance":{"executedRecipeId":"r1",)"
         R"("executedRecipeName":"Court","startedAt":"2026-01-01T09:00:00+00:00"},"recipeId":"r1",)"
         R"("recipeName":"Court","startedAt":"2026-01-01T09:00:00+00:00","steps":[]})"},
        {"recipe id from provenance", {{"timing_events_json", provenance_events(provenance)}}, "recipeId", R"("r1")"},
        {"the later provenance decides",
         {{"timing_events_json",
           provenance_events(provenance + R"(,"x",{"kind":"recipe.provenance","value":{"executedRecipeId":"r2"}})")}},
         "recipeId", R"("r2")"},
        {"a later provenance without value clears it",
         {{"timing_events_json", provenance_events(provenance + R"(,{"kind":"recipe.provenance"})")}},
         "recipeExecution", "null"},
        {"... and the recipe id",
         {{"timing_events_json", provenance_events(provenance + R"(,{"kind":"recipe.provenance"})")}}, "recipeId",
         "null"},
        {"kind compared case-sensitively",
         {{"timing_events_json", provenance_events(R"({"kind":"Recipe.provenance","value":{}})")}},
         "recipeExecution", "null"},
        {"provenance without recipe id",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":{"startedAt":5}})")}},
         "recipeExecution",
         R"({"executionId":"provenance without recipe id","provenance":{"startedAt":5},"recipeId":"unknown",)"
         R"("recipeName":"unknown","startedAt":"","steps":[]})"},
        {"provenance with an empty recipe id",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":{"executedRecipeId":""}})")}},
         "recipeId", R"("")"},
        {"provenance of null counts",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":null})")},
          {"completed_at", "'2026-01-01T10:00:00+00:00'"}},
         "recipeExecution",
         R"({"completedAt":"2026-01-01T10:00:00+00:00","executionId":"provenance of null counts","provenance":null,)"
         R"("recipeId":"unknown","recipeName":"unknown","startedAt":"","steps":[]})"},
        {"execution times: only integers add",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":1})")},
          {"step_results", sql_text(R"([{"executionTime":900},{"executionTime":800.5},{"executionTime":"300"},)"
                                    R"({"executionTime":1e3},5,{"executionTime":18446744073709551615}])")}},
         "recipeExecution",
         R"({"executionId":"execution times: only integers add","provenance":1,"recipeId":"unknown",)"
         R"("recipeName":"unknown","startedAt":"","steps":[{"executionTime":900},{"executionTime":800.5},)"
         R"({"executionTime":"300"},{"executionTime":1000.0},5,{"executionTime":18446744073709551615}],)"
         R"("totalExecutionTimeMs":900})"},
        {"execution times summing to zero",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":1})")},
          {"step_results", sql_text(R"([{"executionTime":5},{"executionTime":-5}])")}},
         "recipeExecution",
         R"({"executionId":"execution times summing to zero","provenance":1,"recipeId":"unknown",)"
         R"("recipeName":"unknown","startedAt":"","steps":[{"executionTime":5},{"executionTime":-5}]})"},
        {"execution times past 64 bits are held at the largest",
         {{"timing_events_json", provenance_events(R"({"kind":"recipe.provenance","value":1})")},
          {"step_results",
           sql_text(R"([{"executionTime":9223372036854775807},{"executionTime":9223372036854775807},)"
                    R"({"executionTime":-1}])")}},
         "recipeExecution",
         R"({"executionId":"execution times past 64 bits are held at the largest","provenance":1,)"
         R"("recipeId":"unknown","recipeName":"unknown","startedAt":"",)"
         R"("steps":[{"executionTime":9223372036854775807},{"executionTime":9223372036854775807},)"
         R"({"executionTime":-1}],"totalExecutionTimeMs":9223372036854775806})"},
    };
    for (const auto& c : cases) {
        json p = payload_of(c.what, c.columns);
        // Comparing the dumped text also compares number types: a duration stored as 93 must come
        // out as 93.0, while the note 7 stays an integer. Indexing adds a missing member as null,
        // so an expected "null" covers both a null member and an absent one.
        EXPECT_EQ(p[c.member].dump(), c.expected) << c.what;
    }
}

TEST(PayloadBuilder, ChunksAndCachedPeaks) {
    testing_support::TempHome home;
    // The peaks are stored apart from the row and are found by the transcript id, so they are
    // saved under "t" before the payload is built. The two lists go in as JSON text, minimum
    // first, and come out as real arrays.
    ASSERT_TRUE(analysis::save_waveform_peaks("t", 2, 1.5, "[0.1,-0.2]", "[0.3,0.4]"));
    // The chunks are handed to the builder directly and not read from the store. Their order is
    // kept, a missing source file becomes null, and whole seconds come out as 600.0. The row id,
    // the transcript id and the last field do not reach the payload.
    std::vector<store::AudioChunkRow> chunks = {
        {"id1", "t", -1, 0, "/a/mix.mp3", 0, 600, 600, std::nullopt, "2026-01-01"},
        {"id2", "t", 0, 1, "/a/c.mp3", 600, 1200.5, 600.5, "/src.trm", std::nullopt},
    };
    json p = payload_of("t", {}, chunks);
    EXPECT_EQ(p["audioChunks"].dump(),
              R"([{"channelIndex":-1,"chunkIndex":0,"durationSec":600.0,"filePath":"/a/mix.mp3","globalEndSec":600.0,)"
              R"("globalStartSec":0.0,"sourceFile":null},{"channelIndex":0,"chunkIndex":1,"durationSec":600.5,)"
              R"("filePath":"/a/c.mp3","globalEndSec":1200.5,"globalStartSec":600.0,"sourceFile":"/src.trm"}])");
    EXPECT_EQ(p["waveformPeaks"].dump(), R"({"bins":2,"duration":1.5,"max":[0.3,0.4],"min":[0.1,-0.2]})");
}

// The fraction grows in groups of three digits: 120 ms gives .120 and not .12, half a millisecond
// more gives .120500, and one nanosecond on top of that needs all nine digits. The last case can
// be told from the one before it only where the system clock ticks in nanoseconds.
TEST(PayloadBuilder, UpdatedAtTakesTheFewestFractionDigits) {
    testing_support::TempHome home;
    using std::chrono::nanoseconds;
    struct Case { nanoseconds past; const char* expected; };
    const Case cases[] = {
        {nanoseconds(0), "2026-01-01T00:00:00+00:00"},
        {nanoseconds(120'000'000), "2026-01-01T00:00:00.120+00:00"},
        {nanoseconds(120'500'000), "2026-01-01T00:00:00.120500+00:00"},
        {nanoseconds(120'500'001), "2026-01-01T00:00:00.120500001+00:00"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case a new id, clock0 to clock3, and with it a new row.
        json p = payload_of("clock" + std::to_string(n++), {}, {}, c.past);
        EXPECT_EQ(p["updatedAt"], c.expected);
    }
}

// The step id, compared with case, picks the list of metadata keys to keep. An id without a list
// of its own, a missing id or one that is not a string gets the last list, which keeps skipped and
// reason. The members outside metadata, such as success and error, stay as they are. When metadata
// is null or none of its keys is listed, the metadata member itself goes, so no empty object is
// left behind.
TEST(CompactStep, KeepsTheMetadataListedForItsStep) {
    struct Case { const char* step; const char* expected; const char* what; };
    // In the cleanup case segmentCleanupInputWordCount is 410 and inputWordCount is 1. The result
    // has inputWordCount 410, because the value is looked up under the long name and written under
    // the short one; the short name in the input is not read.
    const Case cases[] = {
        {R"({"stepId":"word-timing-qa","success":true,"metadata":{"timingQaScore":0.9,"skipped":true,"debug":[1]}})",
         R"({"metadata":{"timingQaScore":0.9},"stepId":"word-timing-qa","success":true})", "listed keys only"},
        {R"({"stepId":"Word-Timing-QA","metadata":{"timingQaScore":0.9,"skipped":true,"debug":[1]}})",
         R"({"metadata":{"skipped":true},"stepId":"Word-Timing-QA"})", "an id that differs in case: the last row"},
        {R"({"stepId":"transcript-segment-cleanup","metadata":{"segmentCleanupInputWordCount":410,"note":"n",)"
         R"("inputWordCount":1}})",
         R"({"metadata":{"inputWordCount":410},"stepId":"transcript-segment-cleanup"})", "long names read, short kept"},
        {R"({"stepId":"channel-based-speaker-assignment","metadata":{"skipped":false,"reason":null,"x":1}})",
         R"({"metadata":{"reason":null,"skipped":false},"stepId":"channel-based-speaker-assignment"})",
         "skipped and reason listed for speaker assignment"},
        {R"({"stepId":"forced-word-alignment","metadata":{"skipped":true,"reason":"r"}})",
         R"({"stepId":"forced-word-alignment"})", "skipped and reason not listed for a named step"},
        {R"({"metadata":{"skipped":true}})", R"({"metadata":{"skipped":true}})", "no step id: the last row"},
        {R"({"stepId":5,"metadata":{"reason":[1]}})", R"({"metadata":{"reason":[1]},"stepId":5})",
         "a step id that is no string is the empty id"},
        {R"({"stepId":"x","metadata":null,"error":"e"})", R"({"error":"e","stepId":"x"})", "null metadata"},
        {R"({"stepId":"x","metadata":{"other":1},"error":"e"})", R"({"error":"e","stepId":"x"})",
         "no listed member"},
        {R"({"stepId":"channel-volume-analysis","metadata":{"rmsMode":"a","channelCount":4,)"
         R"("activeChannelCount":2,"activeChannels":[0,1],"extra":1}})",
         R"({"metadata":{"activeChannelCount":2,"activeChannels":[0,1],"channelCount":4,"rmsMode":"a"},)"
         R"("stepId":"channel-volume-analysis"})",
         "every listed member"},
        {R"("plain")", R"("plain")", "a string step"},
        {"12", "12", "a number step"},
    };
    // A step that is no object, such as "plain" or 12, has no metadata to cut and comes back
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(compact_step_for_tavik_package(json::parse(c.step)).dump(), c.expected) << c.what;
}

// Step results are a list and not a map by id, so a step that ran twice keeps both entries, in
// stored order.
TEST(CompactStep, StepsOfOneIdStaySeparate) {
    testing_support::TempHome home;
    json p = payload_of("twice", {{"step_results", sql_text(R"([{"stepId":"a","n":1},{"stepId":"a","n":2}])")}});
    EXPECT_EQ(p["stepResults"].dump(), R"([{"n":1,"stepId":"a"},{"n":2,"stepId":"a"}])");
}
