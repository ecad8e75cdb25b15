#include <gtest/gtest.h>

#include "audio/channel_levels.hpp"

using namespace audio;
using platform::json;

namespace {
json entry(json rms_db) { return {{"assessment", "active"}, {"channel", 1}, {"peak_db", -1.0}, {"rms_db", rms_db}}; }
json entries(std::initializer_list<json> levels) {
    json list = json::array();
    for (const auto& l : levels) list.push_back(entry(l));
    return list;
}
}  // namespace

TEST(ChannelLevels, Assessment) {
    struct Case { double mean_db; const char* assessment; };
    const Case cases[] = {
        {-34.9, "active"},  // just above the weak bound
        {-35.0, "weak"},    // the bound itself is weak
        {-54.9, "weak"},
        {-55.0, "silent"},  // the silent bound itself is silent
        {-100.0, "silent"}, // what a missing value reads as
        {-std::numeric_limits<double>::infinity(), "silent"},  // digital silence
    };
    for (const auto& c : cases) EXPECT_STREQ(assess_channel_level(c.mean_db), c.assessment) << c.mean_db;
}

TEST(ChannelLevels, PrimaryChannel) {
    struct Case { json entries; int primary; };
    const Case cases[] = {
        {json::array(), 1},                          // no channels
        {entries({-30.0}), 1},                       // one channel
        {entries({-20.0, -26.0, -40.0, -60.0}), 1},  // the loudest comes first
        {entries({-30.0, -20.0, -20.0, -50.0}), 3},  // equal highest levels: the later wins
        {entries({nullptr, -100.0}), 2},             // null counts as -100 and ties with -100: later wins
        {entries({nullptr, -101.0}), 1},             // ... and beats anything below -100
        {entries({"-10", -30.0}), 2},                // a level given as text is no number
        {entries({-30, -40}), 1},                    // integers are numbers too
    };
    for (const auto& c : cases) EXPECT_EQ(primary_channel_of(c.entries), c.primary) << c.entries.dump();
}

TEST(ChannelLevels, AsrMixGains) {
    struct Case { json entries; std::vector<double> gains; };
    const Case cases[] = {
        {entries({-20.0, -26.0, -40.0, -60.0}), {1.0, 1.9952623149688795, 2.0, 1.0}},  // the worked example
        {entries({-20.0, -20.1}), {1.0, 1.0115794542598988}},  // a tenth of a dB apart
        {entries({-55.0, -60.0, nullptr}), {1.0, 1.0, 1.0}},   // all silent: unity each
        {json::array(), {1.0}},                                // no channels: one unity gain
        {entries({-20.0, -55.0, -54.0}), {1.0, 1.0, 2.0}},     // -55 is silent; -54 is far below: capped at 2
        {entries({-30, "x"}), {1.0, 1.0}},                     // integer level read; text is silent
    };
    for (const auto& c : cases) {
        auto gains = compute_asr_mix_gains_from_analysis(c.entries);
        ASSERT_EQ(gains.size(), c.gains.size()) << c.entries.dump();
        for (std::size_t i = 0; i < gains.size(); ++i) EXPECT_NEAR(gains[i], c.gains[i], 1e-12) << c.entries.dump();
    }
}

TEST(ChannelLevels, RemixCondition) {
    struct Case { int channels; std::vector<double> gains; bool remix; };
    const Case cases[] = {
        {4, {1.0, 1.9953, 2.0, 1.0}, true},     // levels differ
        {4, {1.0, 1.0, 1.0, 1.0}, false},       // alike
        {2, {1.0, 1.019}, false},               // within 0.02 of unity
        {2, {1.0, 1.0201}, true},               // just beyond
        {1, {2.0}, false},                      // a single channel never remixes
        {0, {1.0}, false},                      // no channels
        {4, {1.0, 2.0}, false},                 // a gain count that does not match the channels
    };
    for (const auto& c : cases) EXPECT_EQ(asr_remix_wanted(c.channels, c.gains), c.remix) << c.channels;
}

TEST(ChannelLevels, RemixGraph) {
    EXPECT_EQ(asr_remix_graph({1.0, 1.9952623149688795, 2.0, 1.0}),
              "[0:a]pan=mono|c0=c0,volume=1.0000[ch0];[0:a]pan=mono|c0=c1,volume=1.9953[ch1];"
              "[0:a]pan=mono|c0=c2,volume=2.0000[ch2];[0:a]pan=mono|c0=c3,volume=1.0000[ch3];"
              "[ch0][ch1][ch2][ch3]amix=inputs=4:duration=longest:normalize=0[out]");
    jobs::FfmpegGate gate;
    auto r = remix_asr_mix_with_gains(gate, "in.trm", "out.mp3", {});
    EXPECT_EQ(r.error(), "boosts array must not be empty");
}

TEST(ChannelLevels, ReportsOfTheChannelMeters) {
    // What a channel process prints at the info level: the meters of its channels among the rest.
    const std::string chatter =
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x.trm':\n"
        "[volumedetect@ch3 @ 0x55] n_samples: 352800\n"
        "[volumedetect@ch3 @ 0x55] mean_volume: -inf dB\n"
        "[volumedetect@ch3 @ 0x55] max_volume: -inf dB\n"
        "[volumedetect@ch1 @ 0x56] mean_volume: -21.5 dB\n"
        "[volumedetect@ch1 @ 0x56] max_volume: -2.25 dB\n"
        "[volumedetect@ch10 @ 0x57] mean_volume: -9.0 dB\n";
    EXPECT_EQ(level_meter_name(2), "volumedetect@ch2");
    EXPECT_EQ(level_report_of(chatter, 1), "[volumedetect@ch1 @ 0x56] mean_volume: -21.5 dB\n"
                                           "[volumedetect@ch1 @ 0x56] max_volume: -2.25 dB\n")
        << "channel 10's lines are not channel 1's";
    const auto levels = channel_levels_from_reports({level_report_of(chatter, 1), level_report_of(chatter, 3)});
    ASSERT_TRUE(levels) << levels.error();
    EXPECT_EQ(levels->entries, (json{
        {{"assessment", "active"}, {"channel", 1}, {"peak_db", -2.25}, {"rms_db", -21.5}},
        {{"assessment", "silent"}, {"channel", 2}, {"peak_db", nullptr}, {"rms_db", nullptr}},  // -inf is null
    }));
    EXPECT_EQ(levels->primary_channel, 1);
    EXPECT_EQ(compute_asr_mix_gains_from_analysis(levels->entries), (std::vector<double>{1.0, 1.0}));
}

// A reading that is not there is never taken for silence: the channel would lose its remix gain
// and the primary channel would move to the last one.
TEST(ChannelLevels, AMissingReadingFailsTheAnalysis) {
    const std::string full = "[volumedetect@ch1 @ 0x1] mean_volume: -20.0 dB\n[volumedetect@ch1 @ 0x1] max_volume: -3.0 dB\n";
    struct Case { std::vector<std::string> reports; const char* error; };
    const Case cases[] = {
        {{full, ""}, "Cannot read the level of channel 2: ffmpeg printed no volumedetect reading"},  // no report at all
        {{"[volumedetect@ch1 @ 0x1] max_volume: -3.0 dB\n"}, "Cannot read the level of channel 1: ffmpeg printed no volumedetect reading"},
        {{"[volumedetect@ch1 @ 0x1] mean_volume: -20.0 dB\n", full},
         "Cannot read the level of channel 1: ffmpeg printed no volumedetect reading"},  // no peak
        {{"[volumedetect@ch1 @ 0x1] mean-volume -20 dB\n"}, "Cannot read the level of channel 1: ffmpeg printed no volumedetect reading"},
    };
    for (const auto& c : cases) {
        auto levels = channel_levels_from_reports(c.reports);
        ASSERT_FALSE(levels) << c.error;
        EXPECT_EQ(levels.error(), c.error);
    }
}
