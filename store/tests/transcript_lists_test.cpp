/*
 * Checks the full and the light transcript list against the same stored rows, and checks the side
 * table that serves the light one. Tests make a temporary home first, because the database lives
 * under it, then add rows with insert_transcript, force single columns with set_raw and read the
 * lists back. The first light list on a database builds the side table. Writes made before it
 * therefore test the back-fill, and writes made after it test the triggers.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "store/transcript_lists.hpp"

#include "store/tests/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using namespace store_fixtures;
using testing_support::Harness;
using testing_support::TempHome;


TEST(TranscriptLists, FlagsAndValues) {
    TempHome home;
    Harness h;
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary")), "[]");
    // The value is spliced into the statement as SQL, so a text brings its own quotes and NULL
    // stays a real NULL. The summary and light members hold what the two lists should give under
    // the key.
    struct Case { const char* id; const char* column; const char* value; const char* key; json summary; json light; };
    const Case cases[] = {
        // "[]" and "{}" count as absent in a flag, while the summary hands the text on
        {"empty-list", "step_results", "'[]'", "stepResults", "[]", nullptr},
        {"three-chars", "step_results", "'[1]'", "stepResults", "[1]", nullptr},
        {"null-steps", "step_results", "NULL", "stepResults", nullptr, nullptr},
        {"raw-object", "raw_json", "'{}'", "hasRawJson", false, false},
        {"raw-words", "raw_json", "'[{\"w\":1}]'", "hasRawJson", true, true},
        {"files", "channel_files", "'{\"a\":1}'", "channelFiles", "{\"a\":1}", nullptr},
        {"int-duration", "duration", "120", "duration", 120.0, 120.0},
        {"null-cost", "total_ai_cost_usd", "NULL", "totalAiCostUsd", nullptr, nullptr},
        {"text", "full_text", "'words'", "fullText", "words", nullptr},
    };
    // Only cases on the two large text columns appear here. A flag needs more than two characters:
    // '[]' has 2 and gives false, '[1]' has 3 and gives true, and NULL gives false.
    const std::map<std::string, std::pair<const char*, bool>> light_flags = {
        {"empty-list", {"hasStepResults", false}}, {"three-chars", {"hasStepResults", true}},
        {"null-steps", {"hasStepResults", false}}, {"files", {"hasChannelFiles", true}}};
    int n = 0;
    for (const auto& c : cases) {
        // The dates run from 2026-01-01 to 2026-01-09. The zero padding keeps them the same
        // length, so sorting them as text is also sorting them by day.
        insert_transcript(c.id, fmt::format("2026-01-{:02}", ++n));
        set_raw(c.id, c.column, c.value);
    }
    auto summary = *h.invoke("get_all_zevuzoreduz_summary");
    auto light = *h.invoke("get_all_zevuzoreduz_summary_light");
    ASSERT_EQ(summary.size(), std::size(cases));
    EXPECT_EQ(summary[0]["id"], "text");  // newest first
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Rows come back in the reverse of the order they went in, so reply 0 belongs to case 8
        // ("text") and reply 8 to case 0 ("empty-list").
        const auto& c = cases[std::size(cases) - 1 - i];
        ASSERT_EQ(summary[i]["id"], c.id);
        // The light row drops fullText, sourceRecordings, stepResults and channelFiles and gains
        // two flags, which takes 22 keys to 20. A field added to both lists moves both numbers.
        EXPECT_EQ(summary[i].size(), 22u);
        EXPECT_EQ(light[i].size(), 20u);
        EXPECT_EQ(summary[i][c.key], c.summary) << c.id;
        // The light row has no stepResults, channelFiles or fullText, so for those cases the light
        // value in the table is not compared.
        if (light[i].contains(c.key)) {
            EXPECT_EQ(light[i][c.key], c.light) << c.id;
        }
        if (auto f = light_flags.find(c.id); f != light_flags.end()) {
            EXPECT_EQ(light[i][f->second.first], f->second.second) << c.id;
        }
        EXPECT_FALSE(light[i].contains("fullText"));
    }
}

TEST(TranscriptLists, ValuesThatDoNotFitFailTheWholeList) {
    // Three ways a stored value can fail to read: the wrong storage class, an integer above
    // 2147483647, and text whose bytes are not UTF-8. The cast in the last case keeps the byte ff
    // but labels it as text, so the failure comes from decoding and not from the type.
    struct Case { const char* column; const char* value; const char* summary_error; const char* light_error; };
    const Case cases[] = {
        {"duration", "'abc'", "Invalid column type Text at index: 6, name: duration",
         "Invalid column type Text at index: 6, name: duration"},
        // the position is the column's place in each statement
        {"word_count_final", "3000000000", "Integer 3000000000 out of range at index 15",
         "Integer 3000000000 out of range at index 16"},
        {"case_title", "CAST(x'ff' AS TEXT)",
         "Conversion error from type Text at index: 11, invalid utf-8 sequence of 1 bytes from index 0",
         "Conversion error from type Text at index: 12, invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) {
        // A new home for each case keeps one case's bad row from causing the next case's error.
        TempHome home;
        Harness h;
        // The readable row shows that the list is refused as a whole, and does not come back
        // shorter with the bad row left out.
        insert_transcript("ok");
        insert_transcript("bad");
        set_raw("bad", c.column, c.value);
        EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary")), std::string("error: ") + c.summary_error);
        EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary_light")), std::string("error: ") + c.light_error);
    }
}

TEST(TranscriptLists, LightListSkipsUnreadableFlaggedColumns) {
    TempHome home;
    Harness h;
    insert_transcript("a");
    // A blob in a flagged column would fail a read; the light list never reads it. Neither list
    // reads the heavy columns at all.
    set_raw("a", "step_results", "x'00112233'");
    for (const char* heavy : {"channel_peaks_json", "channel_volume_data", "overtalk_regions", "usage_events",
                              "timing_events_json"})
        set_raw("a", heavy, "x'00'");
    auto light = h.invoke("get_all_zevuzoreduz_summary_light");
    ASSERT_TRUE(light) << light.error();
    EXPECT_EQ((*light)[0]["hasStepResults"], true);
    // The full summary hands the text of step_results on, so it has to read the column and fails
    // on the same row that the light list accepted.
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary")),
              "error: Invalid column type Blob at index: 16, name: step_results");
}

// The light list reads a side table that triggers keep; whatever writes the table, it must say what
// the full summary (read from the table itself) says.
void expect_light_matches_summary(Harness& h, const char* step) {
    // The ordered call keeps the keys in the order they were sent, which the comparison at the end
    // of this helper depends on.
    auto summary = h.invoke_ordered("get_all_zevuzoreduz_summary");
    auto light = h.invoke_ordered("get_all_zevuzoreduz_summary_light");
    // A fatal assertion leaves only this helper, so the calling test goes on with its next step.
    // The step name in the message tells which write was at fault.
    ASSERT_TRUE(summary && light) << step;
    ASSERT_EQ(light->size(), summary->size()) << step;
    // Works out the flag from the summary's text, by the same rule of more than two characters.
    // The string test comes first, so a null gives false and its size is never asked for.
    auto flag = [](const platform::ordered_json& text) { return text.is_string() && text.get<std::string>().size() > 2; };
    for (std::size_t i = 0; i < summary->size(); ++i) {
        platform::ordered_json want = (*summary)[i];
        // the light list carries neither the text nor the names read from the notes
        want.erase("fullText");
        want.erase("sourceRecordings");
        // Both texts are copied out before their keys are erased, because the flags are worked out
        // from them further down.
        const platform::ordered_json steps = want["stepResults"], files = want["channelFiles"];
        want.erase("stepResults");
        want.erase("channelFiles");
        // The object is built again key by key because a key added to an ordered object goes to
        // its end, while the two flags belong straight after hasRawJson.
        platform::ordered_json expected = platform::ordered_json::object();
        for (auto it = want.begin(); it != want.end(); ++it) {
            expected[it.key()] = it.value();
            if (it.key() == "hasRawJson") {
                expected["hasStepResults"] = flag(steps);
                expected["hasChannelFiles"] = flag(files);
            }
        }
        // Comparing the dumped text makes key order count as well as the values.
        EXPECT_EQ(platform::dump_json((*light)[i]), platform::dump_json(expected)) << step;
    }
}

TEST(TranscriptLists, TheLightListFollowsEveryWrite) {
    TempHome home;
    Harness h;
    // Rows written before the side table exists: the first light list makes it and fills it.
    insert_transcript("old-1", "2025-01-01");
    insert_transcript("old-2", "2025-01-02");
    set_raw("old-1", "raw_json", "'[{\"w\":1}]'");
    set_raw("old-2", "channel_files", "'{\"allMixPath\":\"/a\"}'");
    set_raw("old-2", "step_results", "'[1, 2]'");
    // This call builds the side table from the two rows above. The writes that follow find it in
    // place and can only reach it through the triggers.
    expect_light_matches_summary(h, "back-filled");

    struct Write { const char* step; const char* sql; };
    // The steps build on each other: 'new' is inserted, changed, renamed, replaced and at last
    // deleted, so their order matters. Unless recursive triggers are on, SQLite runs no delete
    // trigger for a row that REPLACE pushes out, so the copy cannot count on one there.
    const Write writes[] = {
        {"insert", "INSERT INTO simple_zevuzoreduz (id, filename, created_at, raw_json) VALUES ('new', 'n.trm', '2026-02-01', '[]')"},
        {"a small column", "UPDATE simple_zevuzoreduz SET case_title = 'R v Smith', progress_percent = 40 WHERE id = 'new'"},
        {"a large column", "UPDATE simple_zevuzoreduz SET raw_json = '[{\"w\":2}]', step_results = '{}' WHERE id = 'new'"},
        {"emptied again", "UPDATE simple_zevuzoreduz SET raw_json = NULL, channel_files = '' WHERE id = 'old-2'"},
        {"a new id and a flag at once", "UPDATE simple_zevuzoreduz SET id = 'renamed', raw_json = '[3]' WHERE id = 'new'"},
        {"replaced", "INSERT OR REPLACE INTO simple_zevuzoreduz (id, filename, created_at) VALUES ('renamed', 'r.trm', '2026-03-01')"},
        {"upsert", "INSERT INTO simple_zevuzoreduz (id, filename, created_at) VALUES ('old-1', 'x', '2026-04-01') "
                   "ON CONFLICT(id) DO UPDATE SET filename = excluded.filename, channel_files = '[\"a\"]'"},
        {"types kept", "UPDATE simple_zevuzoreduz SET duration = 90, word_count_final = 12, total_ai_cost_usd = 0.5 WHERE id = 'old-2'"},
        {"deleted", "DELETE FROM simple_zevuzoreduz WHERE id = 'renamed'"},
    };
    for (const auto& w : writes) {
        // The write goes straight to the database on a connection of its own, past the commands.
        // The copy can then be right only if the database itself keeps it.
        auto db = open_current();
        ASSERT_TRUE(db.exec_batch(w.sql)) << w.step;
        expect_light_matches_summary(h, w.step);
    }
    auto light = *h.invoke("get_all_zevuzoreduz_summary_light");
    // Only old-2 (2025-01-02) and old-1 (2025-01-01) are left, newest first. The upsert offered
    // 2026-04-01 for old-1 but did not assign it, so old-1 stays second.
    ASSERT_EQ(light.size(), 2u);
    EXPECT_EQ(light[1]["id"], "old-1") << "the upsert kept its creation time";
    EXPECT_EQ(light[1]["filename"], "x");
    EXPECT_EQ(light[1]["hasChannelFiles"], true);

    // A value the list cannot read still fails it with the same text: the copy keeps its storage class.
    set_raw("old-2", "duration", "'abc'");
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary_light")), "error: Invalid column type Text at index: 6, name: duration");
}

TEST(TranscriptLists, BothListsCarryThePathTheAudioWasOpenedFrom) {
    TempHome home;
    Harness h;
    // An import copies the audio into the library: the row's paths name the copy.
    insert_transcript("copied");
    set_raw("copied", "file_url", "'/lib/t/a.mp3'");
    set_raw("copied", "source_file_path", "'/lib/t/a.mp3'");
    set_raw("copied", "opened_from_path", "'/home/u/Hearings/a.mp3'");
    for (const char* list : {"get_all_zevuzoreduz_summary", "get_all_zevuzoreduz_summary_light"}) {
        auto rows = *h.invoke(list);
        ASSERT_EQ(rows.size(), 1u) << list;
        EXPECT_EQ(rows[0]["openedFromPath"], "/home/u/Hearings/a.mp3") << list;
    }
    set_raw("copied", "opened_from_path", "NULL");
    // The loop above has already built the side table, so this null must have come through the
    // update trigger.
    EXPECT_EQ((*h.invoke("get_all_zevuzoreduz_summary_light"))[0]["openedFromPath"], nullptr);
}

TEST(TranscriptLists, TheSummaryNamesTheRecordingsOfAHearingOfSeveral) {
    TempHome home;
    Harness h;
    struct Case { const char* notes; json recordings; };
    const Case cases[] = {
        {R"('{"sourceRecordings":["/r/call 1.m4a","/r/call 2.m4a"],"sourceAudioCopies":[]}')", json::array({"/r/call 1.m4a", "/r/call 2.m4a"})},
        {"NULL", nullptr},                                  // one recording: its notes name none
        {R"('{"trmSegmentManifest":[]}')", nullptr},       // notes without the list
        {R"('{"sourceRecordings":"/r/a.mp3"}')", nullptr},  // a list that is not one
        {"'not json'", nullptr},                            // unreadable notes do not fail the list
    };
    // One row serves all the cases, and each case overwrites its notes before the list is read.
    insert_transcript("t");
    for (const auto& c : cases) {
        set_raw("t", "notes_json", c.notes);
        auto rows = *h.invoke("get_all_zevuzoreduz_summary");
        ASSERT_EQ(rows.size(), 1u) << c.notes;
        EXPECT_EQ(rows[0]["sourceRecordings"], c.recordings) << c.notes;
    }
}

TEST(TranscriptLists, ASideTableMadeByAnOlderVersionIsMadeAgain) {
    TempHome home;
    Harness h;
    // The row has to exist before the old side table is made, since that table is filled by
    // selecting from the transcripts.
    insert_transcript("a");
    set_raw("a", "opened_from_path", "'/home/u/a.trm'");
    {
        // The side table and its triggers as a version before the opened path was copied left them.
        auto db = open_current();
        // This table has no opened_from_path column, its flags are all 0 and its triggers do
        // nothing but SELECT 1. A list that kept any of it would miss the opened path or later
        // writes.
        ASSERT_TRUE(db.exec_batch(
            "CREATE TABLE zevuzoreduz_list_light (id PRIMARY KEY, filename, status, created_at, completed_at, "
            "error_message, duration, file_url, source_file_path, case_title, scheduled_start_at, reviewer_status, "
            "progress_percent, word_count_final, chunk_progress, total_ai_cost_usd, has_raw_json, has_step_results, "
            "has_channel_files);"
            "INSERT INTO zevuzoreduz_list_light (id, filename, status, created_at, has_raw_json, has_step_results, "
            "has_channel_files) SELECT id, filename, status, created_at, 0, 0, 0 FROM simple_zevuzoreduz;"
            "CREATE TRIGGER zevuzoreduz_list_light_insert AFTER INSERT ON simple_zevuzoreduz BEGIN SELECT 1; END;"
            "CREATE TRIGGER zevuzoreduz_list_light_delete AFTER DELETE ON simple_zevuzoreduz BEGIN SELECT 1; END;"
            "CREATE TRIGGER zevuzoreduz_list_light_update AFTER UPDATE ON simple_zevuzoreduz BEGIN SELECT 1; END;"
            "CREATE TRIGGER zevuzoreduz_list_light_flags AFTER UPDATE ON simple_zevuzoreduz BEGIN SELECT 1; END;"));
    }
    expect_light_matches_summary(h, "made again");
    EXPECT_EQ((*h.invoke("get_all_zevuzoreduz_summary_light"))[0]["openedFromPath"], "/home/u/a.trm");
    // and the triggers made with it follow the writes
    auto db = open_current();
    // Had the old triggers survived, the light list would still give a.trm here while the summary
    // gives b.trm.
    ASSERT_TRUE(db.exec_batch("UPDATE simple_zevuzoreduz SET opened_from_path = '/home/u/b.trm' WHERE id = 'a'"));
    expect_light_matches_summary(h, "written after");
}

TEST(TranscriptLists, ASideTableThatCannotBeMadeLeavesNothingBehind) {
    TempHome home;
    Harness h;
    {
        // A table without columns every version had (none that this system wrote): the triggers
        // cannot be made.
        auto db = *store::open_db();
        // The table stops at created_at, so completed_at is the first column the side table wants
        // and does not find. The error is expected to name it.
        ASSERT_TRUE(db.exec_batch("CREATE TABLE simple_zevuzoreduz (id TEXT PRIMARY KEY, filename TEXT NOT NULL, "
                                  "status TEXT, created_at TEXT NOT NULL)"));
    }
    auto light = h.invoke("get_all_zevuzoreduz_summary_light");
    ASSERT_FALSE(light);
    EXPECT_NE(light.error().find("completed_at"), std::string::npos) << light.error();
    auto db = open_current();
    // The pattern matches the side table and its triggers alike, so a count of 0 means that the
    // failed build was undone in full.
    auto st = *db.prepare("SELECT count(*) FROM sqlite_master WHERE name LIKE 'zevuzoreduz_list_light%'");
    ASSERT_TRUE(*st.step());
    EXPECT_EQ(*st.i64(0), 0) << "no table without its triggers";
}

// The first light lists of a database without the side table, read at once while another
// connection keeps writing: each makes the side table or finds it made, none is refused.
TEST(TranscriptLists, FirstLightListsBesideAWriterAllSucceed) {
    TempHome home;
    insert_transcript("busy", "2026-01-01");
    // Whether the threads collide depends on timing, so the race is run ten times.
    for (int round = 0; round < 10; ++round) {
        // The triggers hang on the transcripts table, so dropping the side table does not remove
        // them. Left in place, they would make the writer's updates fail on a table that is gone.
        ASSERT_TRUE(open_current().exec_batch(
            "DROP TABLE IF EXISTS zevuzoreduz_list_light; DROP TRIGGER IF EXISTS zevuzoreduz_list_light_insert; "
            "DROP TRIGGER IF EXISTS zevuzoreduz_list_light_delete; DROP TRIGGER IF EXISTS zevuzoreduz_list_light_update; "
            "DROP TRIGGER IF EXISTS zevuzoreduz_list_light_flags;"));
        std::atomic<bool> readers_done{false};
        std::thread writer([&] {
            auto db = open_current();
            // The writer runs until it is told to stop, with a short pause that gives the readers
            // gaps to get in. Its own results are ignored, since only the readers are under test.
            for (int i = 0; !readers_done; ++i) {
                (void)db.exec_batch(fmt::format("UPDATE simple_zevuzoreduz SET progress_percent = {} WHERE id = 'busy'", i % 100));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Six threads may add an error at the same moment, so the vector is guarded. The main
        // thread reads it without the lock, but only after the joins.
        std::mutex guard;
        std::vector<std::string> refusals;
        std::vector<std::thread> readers;
        for (int r = 0; r < 6; ++r)
            readers.emplace_back([&] {
                if (auto listed = store::get_all_zevuzoreduz_summary_light_sync(); !listed) {
                    std::lock_guard lock(guard);
                    refusals.push_back(listed.error());
                }
            });
        // The readers are joined before the flag is set, so the writer stays active for as long as
        // any of them runs. Both kinds are joined before the assertion, because leaving the test
        // with a joinable thread would end the program.
        for (auto& reader : readers) reader.join();
        readers_done = true;
        writer.join();
        ASSERT_TRUE(refusals.empty()) << "round " << round << ": " << refusals.front();
    }
}
