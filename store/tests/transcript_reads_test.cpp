/*
 * Checks how stored transcripts are read back: one full row, the whole list, the editor's row and
 * the separate reply that carries the five heavy columns. Most tests store a row, force a column
 * to a chosen value and compare the reply or the exact error text. Others need no database and fix
 * the key order of the records and the column order of the statements. The two orders differ, so
 * both are pinned here.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "store/editor_load.hpp"
#include "store/tests/fixtures.hpp"
#include "store/transcript.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using namespace store_fixtures;
using testing_support::Harness;
using testing_support::TempHome;

namespace {

// These columns and the keys below stand in the same order, entry for entry, which is also the
// order of the heavy reply. A new heavy column belongs in both lists.
const char* const kHeavy[] = {"channel_peaks_json", "channel_volume_data", "overtalk_regions", "usage_events",
                              "timing_events_json"};
const char* const kHeavyKeys[] = {"channelPeaksJson", "channelVolumeData", "overtalkRegions", "usageEvents",
                                  "timingEventsJson"};
}  // namespace

TEST(TranscriptReads, FirstCommandOnFreshHomeCreatesCurrentDatabase) {
    TempHome home;
    Harness h;
    // This read comes first on purpose: it is what creates the file and the table that the rest of
    // the test looks at.
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary_light")), "[]");
    const std::string path = home.path() + "/.local/share/Kestrin/tavik.db";
    ASSERT_TRUE(std::filesystem::exists(path));
    auto db = *store::open_db();
    // The statement reads the column count and the journal mode in one row. The table has 53
    // columns, one more than the 52 keys of the record tested below.
    auto st = *db.prepare("SELECT (SELECT count(*) FROM pragma_table_info('simple_zevuzoreduz')), "
                          "(SELECT journal_mode FROM pragma_journal_mode)");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(*st.i64(0), 53);
    EXPECT_EQ(*st.text(1), "wal");
}

TEST(TranscriptReads, RecordKeysInDeclaredOrder) {
    // A record with nothing set still yields all its keys, so the order can be checked without a
    // database.
    store::Transcript t;
    auto j = store::transcript_to_json(t);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    ASSERT_EQ(keys.size(), 52u);
    EXPECT_EQ(keys[15], "sourceFilePath");
    EXPECT_EQ(keys[16], "openedFromPath");     // stands before its column's position suggests
    EXPECT_EQ(keys[17], "tavikDocumentPath");
    EXPECT_EQ(keys[38], "editHistoryJson");
    EXPECT_EQ(keys.back(), "costByStageJson");
}

TEST(TranscriptReads, RepliesKeepTheRecordOrder) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // Collects the key names as they come. The ordered record type is needed here, because the
    // order is the thing under test.
    auto keys = [](const platform::ordered_json& record) {
        std::vector<std::string> out;
        for (auto& [k, v] : record.items()) out.push_back(k);
        return out;
    };
    // The same positions as in the bare record, now seen through the command, so the reply layer
    // must not reorder them.
    auto full = keys(*h.invoke_ordered("get_transcript", {{"id", "t"}}));
    ASSERT_EQ(full.size(), 52u);
    EXPECT_EQ(full.front(), "id");
    EXPECT_EQ(full[16], "openedFromPath");
    EXPECT_EQ(full.back(), "costByStageJson");
    auto light = keys((*h.invoke_ordered("get_all_zevuzoreduz_summary_light"))[0]);
    EXPECT_EQ(light[7], "hasRawJson");
    EXPECT_EQ(light.back(), "openedFromPath");
}

TEST(TranscriptReads, SelectListsMatchTheStoredStatements) {
    const std::string full = store::transcript_select_list(false);
    EXPECT_TRUE(full.starts_with("id, filename, status, created_at, completed_at, error_message, replicate_id,"));
    // The opened path stands third from the end in the statement but at position 16 in the record.
    // Code that reads by column position must follow this list and not the key order.
    EXPECT_TRUE(full.ends_with("cost_by_stage_json, opened_from_path, tavik_document_path, edit_history_json"));
    // The editor's list puts a literal NULL where each of the five heavy columns stood: one before
    // chunk_progress, three after it and one after last_ai_usage_at. The columns behind them keep
    // their positions, so an index means the same in both statements.
    EXPECT_NE(store::transcript_select_list(true).find("checkpoints_json, NULL, chunk_progress, NULL, NULL, NULL, "
                                                       "total_ai_cost_usd, total_input_tokens, total_output_tokens, "
                                                       "last_ai_usage_at, NULL, total_asr_cost_usd"),
              std::string::npos);
}

TEST(TranscriptReads, FullReadValues) {
    TempHome home;
    Harness h;
    insert_transcript("bare");
    insert_transcript("int-duration");
    set_raw("int-duration", "duration", "120");
    set_raw("int-duration", "word_count_initial", "-2147483648");
    insert_transcript("heavy");
    // Each heavy column holds its own name, for example ["usage_events"], so a mix-up between two
    // columns would show.
    for (const char* c : kHeavy) set_raw("heavy", c, sql_text(std::string("[\"") + c + "\"]"));

    auto bare = *h.invoke("get_transcript", {{"id", "bare"}});
    ASSERT_EQ(bare.size(), 52u);
    int nulls = 0;
    // Each null counts as one. With 48 of the 52 keys null, four keys are left with a value.
    for (auto& [k, v] : bare.items()) nulls += v.is_null();
    EXPECT_EQ(nulls, 48);  // every optional key present and null

    struct Case { const char* command; const char* id; const char* key; json expected; };
    const Case cases[] = {
        {"get_transcript", "missing", nullptr, nullptr},                         // unknown id: null
        {"get_transcript", "", nullptr, nullptr},                                // the empty id is just unknown
        {"get_transcript", "int-duration", "duration", 120.0},                   // integer storage read as number
        {"get_transcript", "int-duration", "wordCountInitial", -2147483648LL},   // 32-bit bound accepted
        {"get_transcript", "heavy", "usageEvents", "[\"usage_events\"]"},        // JSON columns stay text
        {"get_transcript_for_editor", "heavy", "usageEvents", nullptr},          // editor drops heavy columns
        {"get_transcript_for_editor", "heavy", "status", "DONE"},
        {"get_transcript_for_editor", "missing", nullptr, nullptr},
        {"get_transcript_for_editor", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto r = h.invoke(c.command, {{"id", c.id}});
        ASSERT_TRUE(r) << r.error();
        // A case without a key compares the whole reply, which is how the unknown ids are checked
        // to give a plain null.
        EXPECT_EQ(c.key ? (*r)[c.key] : *r, c.expected) << c.command << " " << c.id << " " << (c.key ? c.key : "");
    }
    auto editor = *h.invoke("get_transcript_for_editor", {{"id", "heavy"}});
    auto full = *h.invoke("get_transcript", {{"id", "heavy"}});
    // The heavy keys are set to null and not erased, so the editor's row must still carry all five
    // of them.
    for (const char* k : kHeavyKeys) full[k] = nullptr;
    EXPECT_EQ(editor, full);  // otherwise the same as a full read
}

// A reader that holds the words asks for the rest of the row; the digests tell it whether what it
// holds is what is stored, and match the interface's own (FNV-1a over the UTF-8 bytes).
TEST(TranscriptReads, EditorRowWithoutWordsNamesTheTextsByDigest) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // The accented letter takes two bytes in UTF-8, so a digest taken over characters would differ
    // from one taken over bytes.
    set_raw("t", "raw_json", sql_text("[{\"word\":\"caf\u00e9\"}]"));
    set_raw("t", "tavik_document_path", sql_text("/rec/hearing.tavik"));
    auto light = *h.invoke("get_transcript_for_editor", {{"id", "t"}, {"withoutWords", true}});
    auto editor = *h.invoke("get_transcript_for_editor", {{"id", "t"}});
    EXPECT_FALSE(light.contains("rawJson"));
    EXPECT_FALSE(light.contains("editHistoryJson"));
    // Each omitted text has its own entry. The edit history was never stored, and its digest is
    // null, which keeps it apart from an empty text with the digest 811c9dc5.
    EXPECT_EQ(light["omittedDigests"], (json{{"rawJson", store::text_digest(editor["rawJson"].get<std::string>())},
                                             {"editHistoryJson", nullptr}}));
    // The words and the digests are taken out of the two rows, so that what is left can be
    // compared as a whole.
    editor.erase("rawJson");
    editor.erase("editHistoryJson");
    light.erase("omittedDigests");
    EXPECT_EQ(light, editor);  // every other field as the editor row has it
    EXPECT_EQ(outcome(h.invoke("get_transcript_for_editor", {{"id", "missing"}, {"withoutWords", true}})), "null");

    struct Case { const char* text; const char* digest; };
    for (const auto& c : {Case{"", "811c9dc5"}, Case{"a", "e40c292c"}, Case{"caf\u00e9", "a82b5049"}})
        EXPECT_EQ(store::text_digest(c.text), c.digest) << c.text;
}

TEST(TranscriptReads, ValuesThatDoNotFitFailTheRead) {
    struct Case { const char* column; const char* value; const char* error; };
    // The indexes are positions in the full select list, counted from 0, so moving a column there
    // changes these texts. In the last case c3 opens a two-byte sequence and 28 cannot continue
    // it, so the bytes fail to decode.
    const Case cases[] = {
        {"word_count_final", "3000000000", "Integer 3000000000 out of range at index 20"},
        {"progress_percent", "'abc'", "Invalid column type Text at index: 32, name: progress_percent"},
        {"rendered_text", "x'00ff'", "Invalid column type Blob at index: 10, name: rendered_text"},
        {"full_text", "CAST(x'c328' AS TEXT)",
         "Conversion error from type Text at index: 8, invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) {
        TempHome home;
        Harness h;
        insert_transcript("ok", "2026-01-01");
        insert_transcript("bad", "2026-01-02");
        set_raw("bad", c.column, c.value);
        EXPECT_EQ(outcome(h.invoke("get_transcript", {{"id", "bad"}})), std::string("error: ") + c.error);
        // One bad row fails the whole list.
        EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz")), std::string("error: ") + c.error);
        // The editor load puts its own words in front but gives the same index, since its NULL
        // placeholders hold the positions.
        EXPECT_EQ(outcome(h.invoke("get_transcript_for_editor", {{"id", "bad"}})),
                  std::string("error: Failed to load transcript for editor: ") + c.error);
    }
}

TEST(TranscriptReads, AllTranscriptsNewestFirst) {
    TempHome home;
    Harness h;
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz")), "[]");
    // The rows go in as b, c, a, so neither insertion order nor id order could give the expected
    // c, b, a.
    insert_transcript("b", "2026-02-01T00:00:00+00:00");
    insert_transcript("c", "2026-03-01T00:00:00+00:00");
    insert_transcript("a", "2026-01-01T00:00:00+00:00");
    auto all = *h.invoke("get_all_zevuzoreduz");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["id"], "c");
    EXPECT_EQ(all[2]["id"], "a");
}

TEST(TranscriptReads, HeavyBlobs) {
    TempHome home;
    Harness h;
    insert_transcript("nulls");
    insert_transcript("texts");
    set_raw("texts", "channel_volume_data", sql_text(R"([{"channel":0,"rms":[0.1,0.2]}])"));
    set_raw("texts", "usage_events", "'a log line, not JSON'");
    set_raw("texts", "overtalk_regions", "''");
    insert_transcript("blob");
    set_raw("blob", "overtalk_regions", "x'01'");

    // An unknown id is an error here, while the full and editor reads answer it with null. The
    // blob's index 2 is its place among the five heavy columns and not in the full row.
    struct Case { const char* id; const char* reply; };
    const Case cases[] = {
        // all five keys in their order, null for each NULL column
        {"nulls", R"({"channelPeaksJson":null,"channelVolumeData":null,"overtalkRegions":null,"usageEvents":null,"timingEventsJson":null})"},
        // stored JSON arrives as a string; an empty text stays an empty string
        {"texts", R"({"channelPeaksJson":null,"channelVolumeData":"[{\"channel\":0,\"rms\":[0.1,0.2]}]","overtalkRegions":"","usageEvents":"a log line, not JSON","timingEventsJson":null})"},
        {"blob", "error: Failed to load transcript heavy blobs: Invalid column type Blob at index: 2, name: overtalk_regions"},
        {"missing", "error: Failed to load transcript heavy blobs: Query returned no rows"},
        {"", "error: Failed to load transcript heavy blobs: Query returned no rows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(h.invoke_ordered("get_transcript_heavy_blobs", {{"id", c.id}})), c.reply) << c.id;
    // A blob in a heavy column never reaches the editor load.
    EXPECT_TRUE(h.invoke("get_transcript_for_editor", {{"id", "blob"}}));
}

TEST(TranscriptReads, HeavyBlobsRecordOrder) {
    store::TranscriptHeavyBlobs b;
    // Only the fourth field is set, which shows that the others are written as null and that the
    // one with a value keeps its place.
    b.usage_events = "[1]";
    EXPECT_EQ(platform::dump_json(store::heavy_blobs_to_json(b)),
              R"({"channelPeaksJson":null,"channelVolumeData":null,"overtalkRegions":null,"usageEvents":"[1]","timingEventsJson":null})");
}
