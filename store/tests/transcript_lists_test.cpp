#include <gtest/gtest.h>

#include <fmt/format.h>
#include <map>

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
    const std::map<std::string, std::pair<const char*, bool>> light_flags = {
        {"empty-list", {"hasStepResults", false}}, {"three-chars", {"hasStepResults", true}},
        {"null-steps", {"hasStepResults", false}}, {"files", {"hasChannelFiles", true}}};
    int n = 0;
    for (const auto& c : cases) {
        insert_transcript(c.id, fmt::format("2026-01-{:02}", ++n));
        set_raw(c.id, c.column, c.value);
    }
    auto summary = *h.invoke("get_all_zevuzoreduz_summary");
    auto light = *h.invoke("get_all_zevuzoreduz_summary_light");
    ASSERT_EQ(summary.size(), std::size(cases));
    EXPECT_EQ(summary[0]["id"], "text");  // newest first
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[std::size(cases) - 1 - i];
        ASSERT_EQ(summary[i]["id"], c.id);
        EXPECT_EQ(summary[i].size(), 20u);
        EXPECT_EQ(light[i].size(), 19u);
        EXPECT_EQ(summary[i][c.key], c.summary) << c.id;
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
        TempHome home;
        Harness h;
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
    EXPECT_EQ(outcome(h.invoke("get_all_zevuzoreduz_summary")),
              "error: Invalid column type Blob at index: 16, name: step_results");
}
