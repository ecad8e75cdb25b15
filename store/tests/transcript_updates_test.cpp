/*
 * Checks the commands that change a stored transcript: what they write, what they refuse, and what
 * they leave alone. Tests store a row, send a command or call the store function directly, then
 * look at single columns with stored, which gives the text NULL for an empty column. Refused input
 * must leave the row as it was, so many cases run in order on one row and expect the values left
 * by the case before. The differences between commands on an unknown id or a missing table are
 * pinned too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>

#include "platform/log.hpp"
#include "store/tests/fixtures.hpp"
#include "store/paths.hpp"
#include "store/transcript_updates.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using namespace store_fixtures;
using testing_support::Harness;
using testing_support::TempHome;

namespace {

long row_count() {
    auto db = open_current();
    auto st = *db.prepare("SELECT count(*) FROM simple_zevuzoreduz");
    // A fatal assertion cannot be used in a function that returns a value, so a failed step is
    // reported here without leaving the function.
    EXPECT_TRUE(st.step_row());
    return static_cast<long>(*st.i64(0));
}

// One row for each command that stores a single text. The invalid member is the start of the error
// for text that does not parse as JSON; null means that the command takes any text.
struct TextCommand { const char* command; const char* key; const char* column; const char* invalid; };
const TextCommand kTextCommands[] = {
    {"update_transcript_status", "status", "status", nullptr},
    {"update_transcript_file_url", "fileUrl", "file_url", nullptr},
    {"update_transcript_match_percent", "matchPercent", "match_percent", nullptr},
    {"update_transcript_compare_text", "compareText", "compare_text", nullptr},
    {"update_transcript_step_results", "stepResults", "step_results", nullptr},
    {"update_transcript_channel_files", "channelFiles", "channel_files", nullptr},
    {"update_transcript_audio_analysis", "audioAnalysis", "audio_analysis", nullptr},
    {"update_transcript_chunk_progress", "chunkProgress", "chunk_progress", nullptr},
    {"update_transcript_paragraphs", "paragraphsJson", "paragraphs_json", "Invalid paragraphs_json: "},
    {"update_transcript_case_metadata", "caseMetadata", "case_metadata", "Invalid case_metadata JSON: "},
    {"update_transcript_channel_peaks", "channelPeaksJson", "channel_peaks_json", "Invalid channel_peaks_json: "},
    {"update_transcript_channel_config", "channelConfig", "channel_config", "Invalid channel_config: "},
    {"update_transcript_activity_analysis", "activityAnalysis", "activity_analysis", "Invalid activity_analysis: "},
    {"update_transcript_overtalk_regions", "overtalkRegions", "overtalk_regions", "Invalid overtalk_regions: "},
    {"update_transcript_channel_volume_data", "channelVolumeData", "channel_volume_data",
     "Invalid channel_volume_data: "},
};
}  // namespace

TEST(TranscriptUpdates, TextColumnsStoreTheArgumentByteForByte) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // Valid JSON with odd spacing, key order and number forms, plus non-ASCII text.
    const std::string value = " {\"b\": 1.50, \"a\":[1e2 ,\"\xC3\xA9\\u00e9\"]} ";
    for (const auto& c : kTextCommands) {
        ASSERT_EQ(outcome(h.invoke(c.command, {{"id", "t"}, {c.key, value}})), "null") << c.command;
        EXPECT_EQ(stored("t", c.column), value) << c.command;
        // An id with no row succeeds and creates nothing.
        ASSERT_EQ(outcome(h.invoke(c.command, {{"id", "nobody"}, {c.key, value}})), "null") << c.command;
    }
    // Still one row after all the calls for "nobody", so these commands update and never insert.
    EXPECT_EQ(row_count(), 1);
}

TEST(TranscriptUpdates, JsonColumnsRefuseTextThatDoesNotParse) {
    struct Case { const char* value; const char* fault; };  // fault null: accepted
    // The column in the fault counts from 1. In "{}a" the object ends at column 2, so the extra
    // letter is reported at 3; an empty text has no character at all and gives 0.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}a", "trailing characters at line 1 column 3"},
        {"abc", "expected value at line 1 column 1"},
        {"null", nullptr},                  // any JSON value is accepted
        {"42", nullptr},
        {"\"a string\"", nullptr},
        {"  []  ", nullptr},                // stored with its spaces
    };
    for (const auto& c : kTextCommands) {
        if (!c.invalid) continue;
        for (const auto& v : cases) {
            // Each case needs a home of its own, because a database file left by an earlier case
            // would spoil the check that a refused call opens none.
            TempHome home;
            Harness h;
            auto r = h.invoke(c.command, {{"id", "t"}, {c.key, v.value}});
            if (v.fault) {
                EXPECT_EQ(outcome(r), std::string("error: ") + c.invalid + v.fault) << c.command;
                // Refused before the database is even opened.
                EXPECT_FALSE(std::filesystem::exists(home.path() + "/.local/share/Kestrin/tavik.db")) << c.command;
            } else {
                // No row was stored, so an accepted text succeeds here even though there is
                // nothing to update.
                EXPECT_EQ(outcome(r), "null") << c.command << " " << v.value;
            }
        }
    }
}

TEST(TranscriptUpdates, Duration) {
    TempHome home;
    insert_transcript("t");
    ASSERT_TRUE(store::update_transcript_duration("t", 90.0));
    struct Case { double value; const char* stored; };
    // The skipped values come before 0.5, so 90.0 is still there to compare with. Infinity is
    // above zero, so a check on the sign alone would let it through.
    const Case cases[] = {
        {0, "90.0"},                                               // not above zero: nothing written
        {-1, "90.0"},
        {std::numeric_limits<double>::quiet_NaN(), "90.0"},        // only direct callers can send these
        {std::numeric_limits<double>::infinity(), "90.0"},
        {0.5, "0.5"},
    };
    for (const auto& c : cases) {
        // A skipped value still counts as success, so the caller learns nothing from the reply.
        ASSERT_TRUE(store::update_transcript_duration("t", c.value));
        EXPECT_EQ(stored("t", "duration"), c.stored) << c.value;
    }
}

TEST(TranscriptUpdates, ErrorKeepsAnExistingCompletionTime) {
    TempHome home;
    Harness h;
    insert_transcript("done");
    set_raw("done", "completed_at", "'2026-01-01T00:00:00+00:00'");
    insert_transcript("running");
    // The same call goes to a row with a completion time and to one without. The first must keep
    // its time and the second must get one.
    for (const char* id : {"done", "running"})
        ASSERT_EQ(outcome(h.invoke("update_transcript_error", {{"id", id}, {"errorMessage", "ffmpeg failed"}})), "null");
    EXPECT_EQ(stored("done", "completed_at"), "2026-01-01T00:00:00+00:00");
    EXPECT_TRUE(std::regex_match(stored("running", "completed_at"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));  // SQLite's own form
    EXPECT_EQ(stored("running", "status"), "ERROR");
    EXPECT_EQ(stored("running", "error_message"), "ffmpeg failed");
}

TEST(TranscriptUpdates, WordCountsMustFitTheirReadBack) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    struct Case { json initial; json final_count; const char* reply; const char* stored_final; };
    // The cases share one row, so the refused ones expect the 2147483647 written by the second. In
    // the last case the final count of 5 would fit, but the bad initial count stops it too: both
    // are checked before either is written.
    const Case cases[] = {
        {120, 118, "null", "118"},
        {-2147483648LL, 2147483647, "null", "2147483647"},  // the 32-bit bounds are fine
        // One value the list could not read back: refused, nothing written.
        {1, 3000000000LL, "error: Invalid word_count_final: 3000000000 is outside the 32-bit integer range",
         "2147483647"},
        {-2147483649LL, 5, "error: Invalid word_count_initial: -2147483649 is outside the 32-bit integer range",
         "2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(h.invoke("update_transcript_word_counts",
                                   {{"id", "t"}, {"initial", c.initial}, {"finalCount", c.final_count}})),
                  c.reply);
        EXPECT_EQ(stored("t", "word_count_final"), c.stored_final);
    }
    // The list still reads, which it would not if an oversized count had been stored.
    EXPECT_TRUE(h.invoke("get_all_zevuzoreduz_summary"));
}

TEST(TranscriptUpdates, DeleteRemovesOnlyTheRow) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // The directory is asked for before the delete, so that there is something on disk for the
    // delete to leave alone.
    ASSERT_TRUE(store::get_transcript_dir("t"));
    EXPECT_EQ(outcome(h.invoke("delete_transcript", {{"id", "t"}})), "null");
    EXPECT_EQ(outcome(h.invoke("delete_transcript", {{"id", "t"}})), "null");  // gone already: still fine
    EXPECT_EQ(row_count(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/.local/share/Kestrin/t/data"));
    insert_transcript("t");  // the id can be used again
    EXPECT_EQ(row_count(), 1);
}

TEST(TranscriptUpdates, UsageLedgerReplacesTheWholeLedgerAndLogsIt) {
    TempHome home;
    const std::string log_file = home.path() + "/usage.log";
    // The log has to be in place before the commands run, because the end of the test reads their
    // lines from the file.
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    Harness h;
    insert_transcript("t");
    // The input total is 2147483647, the largest that fits 32 bits. One more is tried further down
    // and refused.
    const json full = {{"id", "t"},           {"usageEvents", "not JSON at all"}, {"totalAiCostUsd", 1.25},
                       {"totalInputTokens", 2147483647}, {"totalOutputTokens", 10},   {"lastAiUsageAt", "2026-01-01"},
                       {"totalAsrCostUsd", 0.5},          {"totalLlmCostUsd", 2.0},    {"costByStageJson", "{\"asr\":0.5}"}};
    ASSERT_EQ(outcome(h.invoke("update_transcript_usage_ledger", full)), "null");
    EXPECT_EQ(stored("t", "usage_events"), "not JSON at all");  // the ledger texts are not checked
    EXPECT_EQ(stored("t", "total_input_tokens"), "2147483647");
    // Totals left out, or null, clear their columns.
    ASSERT_EQ(outcome(h.invoke("update_transcript_usage_ledger",
                               {{"id", "t"}, {"usageEvents", "[]"}, {"totalAsrCostUsd", nullptr}})),
              "null");
    // The first call had filled these columns. The second left three of them out and sent one as
    // null, and both ways must end in NULL, so nothing of the old ledger stays behind.
    for (const char* c : {"total_ai_cost_usd", "total_input_tokens", "total_asr_cost_usd", "cost_by_stage_json"})
        EXPECT_EQ(stored("t", c), "NULL") << c;
    // A total beyond 32 bits is refused by the argument decoding, before anything is written.
    auto big = full;
    big["totalInputTokens"] = 2147483648LL;
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the error and leaves its wording after that open.
    EXPECT_EQ(outcome(h.invoke("update_transcript_usage_ledger", big)).rfind("error: invalid args `totalInputTokens`", 0), 0u);
    EXPECT_EQ(stored("t", "usage_events"), "[]");

    std::ifstream in(log_file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The line gives the size of the events text: "not JSON at all" is 15 bytes, and the "[]" of
    // the second call is 2. Totals are logged as Some or None, so a cleared total can be told from
    // a zero.
    EXPECT_NE(text.find("[tavik:usage] update_transcript_usage_ledger transcript_id=t events_json_bytes=15 "
                        "total_ai_cost_usd=Some(1.25) total_asr_cost_usd=Some(0.5) total_llm_cost_usd=Some(2.0)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("transcript_id=t events_json_bytes=2 total_ai_cost_usd=None total_asr_cost_usd=None "
                        "total_llm_cost_usd=None"),
              std::string::npos)
        << text;
}

TEST(TranscriptUpdates, ReviewMetadataMerges) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    set_raw("t", "case_title", "'R v Smith'");
    set_raw("t", "notes_json", "'[1]'");
    struct Case { json args; const char* reply; const char* title; const char* progress; const char* notes; };
    // The cases run in order on one row, so an expected value stays until a later case changes it:
    // 40 is set in the third and is still 40.0 in the last. Where notes and checkpoints are both
    // malformed, the error names the notes.
    const Case cases[] = {
        {{{"id", "t"}}, "null", "R v Smith", "NULL", "[1]"},                          // nothing given: all kept
        {{{"id", "t"}, {"caseTitle", nullptr}}, "null", "R v Smith", "NULL", "[1]"},  // null keeps too
        {{{"id", "t"}, {"progressPercent", 40}}, "null", "R v Smith", "40.0", "[1]"},
        {{{"id", "t"}, {"caseTitle", "R v Jones"}, {"notesJson", " [2] "}}, "null", "R v Jones", "40.0", " [2] "},
        // the first malformed JSON field in order is named; nothing written
        {{{"id", "t"}, {"caseTitle", "x"}, {"checkpointsJson", "["}, {"notesJson", "{"}},
         "error: Invalid notes_json: EOF while parsing an object at line 1 column 1", "R v Jones", "40.0", " [2] "},
        {{{"id", "t"}, {"editHistoryJson", "[1,]"}},
         "error: Invalid edit_history_json: trailing comma at line 1 column 4", "R v Jones", "40.0", " [2] "},
        // validation comes before the row is looked for
        {{{"id", "nobody"}, {"notesJson", ""}},
         "error: Invalid notes_json: EOF while parsing a value at line 1 column 0", "R v Jones", "40.0", " [2] "},
        {{{"id", "nobody"}, {"caseTitle", "x"}}, "error: Transcript not found: Query returned no rows", "R v Jones",
         "40.0", " [2] "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(h.invoke("update_transcript_review_metadata", c.args)), c.reply) << c.args.dump();
        EXPECT_EQ(stored("t", "case_title"), c.title);
        EXPECT_EQ(stored("t", "progress_percent"), c.progress);
        EXPECT_EQ(stored("t", "notes_json"), c.notes);
    }
    // Even a call that changes nothing reads the stored values first, so one that cannot be read
    // stops the merge. The error has the same opening words as for a row that does not exist.
    set_raw("t", "progress_percent", "'abc'");
    EXPECT_EQ(outcome(h.invoke("update_transcript_review_metadata", {{"id", "t"}})),
              "error: Transcript not found: Invalid column type Text at index: 3, name: progress_percent");
}

TEST(TranscriptUpdates, EmptyScheduledStartClearsItAndKeepsTheRest) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // Several fields are filled at once, so that clearing one of them can be checked against the
    // rest.
    ASSERT_TRUE(h.invoke("update_transcript_review_metadata",
                         {{"id", "t"}, {"scheduledStartAt", "2024-01-15T09:30:00Z"}, {"caseTitle", "R v Smith"},
                          {"reviewerStatus", "in_review"}, {"progressPercent", 40}, {"notesJson", "{\"a\":1}"}}));
    // null keeps the start; the empty text clears it to NULL, never to a stored empty text
    ASSERT_TRUE(h.invoke("update_transcript_review_metadata", {{"id", "t"}, {"scheduledStartAt", nullptr}}));
    EXPECT_EQ((*h.invoke("get_transcript", {{"id", "t"}}))["scheduledStartAt"], "2024-01-15T09:30:00Z");
    ASSERT_TRUE(h.invoke("update_transcript_review_metadata", {{"id", "t"}, {"scheduledStartAt", ""}}));
    // The check is made on the stored column as well as on the reply below, since only the column
    // shows that NULL and not an empty text was written.
    EXPECT_EQ(stored("t", "scheduled_start_at"), "NULL");
    auto row = *h.invoke("get_transcript", {{"id", "t"}});
    EXPECT_TRUE(row["scheduledStartAt"].is_null());
    EXPECT_EQ(row["caseTitle"], "R v Smith");
    EXPECT_EQ(row["reviewerStatus"], "in_review");
    EXPECT_EQ(row["progressPercent"], 40.0);
    EXPECT_EQ(row["notesJson"], "{\"a\":1}");
}

TEST(TranscriptUpdates, ConcurrentReviewMergesKeepEachOthersChanges) {
    TempHome home;
    insert_transcript("t");
    // With 150 rounds the last values are "title 149" and "[149]", since the counters start at 0.
    constexpr int kRounds = 150;
    // This thread sets only the title and the other only the notes. A merge reads the row and
    // writes it back, so if the two steps could be split by the other thread, an old value would
    // overwrite a new one.
    auto merge_titles = [] {
        for (int i = 0; i < kRounds; ++i) {
            store::ReviewMetadata r;
            r.case_title = "title " + std::to_string(i);
            ASSERT_TRUE(store::update_transcript_review_metadata("t", r));
        }
    };
    auto merge_notes = [] {
        for (int i = 0; i < kRounds; ++i) {
            store::ReviewMetadata r;
            r.notes_json = "[" + std::to_string(i) + "]";
            ASSERT_TRUE(store::update_transcript_review_metadata("t", r));
        }
    };
    std::thread a(merge_titles), b(merge_notes);
    // Both threads must have ended before the columns are read, or the last round might still be
    // on its way.
    a.join();
    b.join();
    // Each writer's last change survives the other's merges.
    EXPECT_EQ(stored("t", "case_title"), "title " + std::to_string(kRounds - 1));
    EXPECT_EQ(stored("t", "notes_json"), "[" + std::to_string(kRounds - 1) + "]");
}

TEST(TranscriptUpdates, TranscriptData) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // The fraction may be missing or have 3, 6 or 9 digits. The T and the +00:00 set this form
    // apart from the one the error command writes.
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    ASSERT_EQ(outcome(h.invoke("update_transcript_data", {{"id", "t"}, {"fullText", "Hello."}, {"rawJson", "[]"}})),
              "null");
    EXPECT_EQ(stored("t", "rendered_text"), "Hello.");  // defaults to the full text
    // The first time is kept so that the second call can be compared with it.
    const std::string first = stored("t", "completed_at");
    EXPECT_TRUE(std::regex_match(first, rfc3339)) << first;
    ASSERT_EQ(outcome(h.invoke("update_transcript_data",
                               {{"id", "t"}, {"fullText", "Hi."}, {"rawJson", "[{\"w\":1}]"}, {"renderedText", "HI"}})),
              "null");
    EXPECT_EQ(stored("t", "rendered_text"), "HI");
    // Equal is allowed, because two quick calls may get the same time.
    EXPECT_GE(stored("t", "completed_at"), first);  // overwritten on every call
    EXPECT_EQ(stored("t", "status"), "DONE");        // the status is left to the caller
    // The raw text is checked before the row is touched, by the same parser wording as the other
    // JSON columns.
    EXPECT_EQ(outcome(h.invoke("update_transcript_data", {{"id", "t"}, {"fullText", "x"}, {"rawJson", ""}})),
              "error: Invalid raw_json: EOF while parsing a value at line 1 column 0");
    // An unknown id succeeds here, while the review merge reports it as not found.
    EXPECT_EQ(outcome(h.invoke("update_transcript_data", {{"id", "nobody"}, {"fullText", "x"}, {"rawJson", "1"}})),
              "null");
}

TEST(TranscriptUpdates, TranscriptDataDoesNotCreateTheTable) {
    TempHome home;
    Harness h;
    // Nothing was stored in this home, so no table exists yet. The arguments are valid, so the
    // error is the database's own. The single-column JSON commands tested above succeed in the
    // same situation.
    EXPECT_EQ(outcome(h.invoke("update_transcript_data", {{"id", "t"}, {"fullText", "x"}, {"rawJson", "[]"}})),
              "error: no such table: simple_zevuzoreduz");
}
