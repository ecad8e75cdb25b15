/*
 * Checks the readers that turn one JSON item into a speech segment, an activity interval or a time
 * range, and the two writers that turn a whole scan back into JSON. The reply writer uses
 * snake_case keys in declared order and includes duration and speech segments, while the stored
 * writer uses sorted camelCase keys and leaves both out. Output is compared as exact text, so key
 * order and number formatting count as part of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/speech_activity.hpp"

using analysis::SpeechActivityScan;
using platform::json;

TEST(SpeechActivityRecords, ScriptItemsAreReadOrDropped) {
    // A null segment means all three readers must refuse the item, and level is then not looked
    // at. Where an item gives no usable level, the interval is expected to fall back to 0.7.
    struct Case { const char* item; const char* segment; double level; };
    const Case cases[] = {
        {R"({"start":1,"end":2})", R"({"start":1.0,"end":2.0})", 0.7},                            // integers widen; no confidence key
        {R"({"start":1,"end":2,"confidence":0.9})", R"({"start":1.0,"end":2.0,"confidence":0.9})", 0.7},
        {R"({"start":"1.0","end":2})", nullptr, 0},                                               // a number in text is no number
        {R"({"start":1})", nullptr, 0},                                                           // no end
        {R"([1,2])", nullptr, 0},                                                                 // not an object
        {R"({"start":1,"end":2,"avgLevel":"x","avg_level":0.4})", R"({"start":1.0,"end":2.0})", 0.7},  // avgLevel exists, so it counts
        {R"({"start":1,"end":2,"avg_level":0.4})", R"({"start":1.0,"end":2.0})", 0.4},             // only the snake_case key
        {R"({"start":-1,"end":1e3,"avgLevel":0.25,"confidence":null})", R"({"start":-1.0,"end":1000.0})", 0.25},
    };
    for (const auto& c : cases) {
        json item = json::parse(c.item);
        auto segment = analysis::speech_segment_from_value(item);
        auto interval = analysis::activity_interval_from_value(item);
        auto range = analysis::time_range_from_value(item);
        if (!c.segment) {
            // The "or" makes this fail if even one reader accepts an item the others refuse.
            EXPECT_FALSE(segment || interval || range) << c.item;
            continue;
        }
        // Stops the test here, since the lines below dereference all three results.
        ASSERT_TRUE(segment && interval && range) << c.item;
        SpeechActivityScan scan;
        scan.speech_segments = {*segment};
        // Going through the reply writer shows a missing or null confidence as an absent key, not
        // as null.
        EXPECT_EQ(analysis::speech_activity_scan_json(scan)["speech_segments"][0].dump(), c.segment) << c.item;
        EXPECT_EQ(interval->avg_level, c.level) << c.item;
        EXPECT_EQ(interval->start, range->start);
        EXPECT_EQ(interval->end, range->end);
    }
}

TEST(SpeechActivityRecords, StoredActivityJson) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scans are filled by position: speech segments, silences, activity intervals, first speech
    // start, duration, method.
    struct Case { SpeechActivityScan scan; const char* json; };
    const Case cases[] = {
        // The documented example: sorted keys, whole values with one fractional digit.
        {{{{1.5, 4.0, 0.8}}, {{0, 1.5}, {4.0, 10.0}}, {{1.5, 4.0, 0.8}}, 1.5, 10, "earshot"},
         R"({"activityIntervals":[{"avgLevel":0.8,"end":4.0,"start":1.5}],"firstSpeechStart":1.5,"scanMethod":"earshot",)"
         R"("silencePeriods":[{"end":1.5,"start":0.0},{"end":10.0,"start":4.0}]})"},
        // A silent file: no speech, one silence over it all; duration and segments never stored.
        {{{}, {{0, 12.5}}, {}, 0, 12.5, "earshot"},
         R"({"activityIntervals":[],"firstSpeechStart":0.0,"scanMethod":"earshot","silencePeriods":[{"end":12.5,"start":0.0}]})"},
        // Exponents without "+" or leading zeros; a non-finite value is null; a method text is left alone.
        {{{}, {{1.5e-7, 1e16}}, {{0, 1, nan}}, 0, 0, "e+05 \"x\""},
         R"({"activityIntervals":[{"avgLevel":null,"end":1.0,"start":0.0}],"firstSpeechStart":0.0,"scanMethod":"e+05 \"x\"",)"
         R"("silencePeriods":[{"end":1e16,"start":1.5e-7}]})"},
    };
    for (const auto& c : cases) {
        auto text = analysis::speech_activity_scan_to_activity_json(c.scan);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, c.json);
    }
}

TEST(SpeechActivityRecords, ReplyFormKeepsDeclaredOrder) {
    // With no confidence set, the segment must come out with start and end only.
    SpeechActivityScan scan{{{0.5, 1.0, std::nullopt}}, {{0, 0.5}}, {{0.5, 1.0, 0.6}}, 0.5, 1.0, "silero"};
    EXPECT_EQ(analysis::speech_activity_scan_json(scan).dump(),
              R"({"speech_segments":[{"start":0.5,"end":1.0}],"silence_periods":[{"start":0.0,"end":0.5}],)"
              R"("activity_intervals":[{"start":0.5,"end":1.0,"avg_level":0.6}],"first_speech_start":0.5,)"
              R"("duration_sec":1.0,"method":"silero"})");
}
