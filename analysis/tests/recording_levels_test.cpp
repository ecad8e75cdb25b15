#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <numbers>
#include <random>

#include "analysis/speech_band_levels.hpp"
#include "analysis/tests/block_feed.hpp"
#include "analysis/tests/media.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;

namespace {
constexpr int kRate = 16000;
constexpr double kSeconds = 8;
constexpr std::size_t kBins = 32;  // quarter seconds

struct Source {
    double tone = 0;     // a 1 kHz "voice" between from and to
    double from = 0, to = 0;
    double rumble = 0;   // a 60 Hz rumble throughout
    double noise = 0;    // white room tone throughout (peak amplitude)
};

std::vector<float> channel(const Source& s, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-1, 1);
    std::vector<float> x(static_cast<std::size_t>(kRate * kSeconds));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = s.rumble * std::sin(2 * std::numbers::pi * 60 * t) + s.noise * white(random);
        if (t >= s.from && t < s.to) v += s.tone * std::sin(2 * std::numbers::pi * 1000 * t);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// The curves of the sources after the whole chain: speech band, floor, one common gain.
std::vector<std::vector<double>> curves_of(const std::vector<Source>& sources) {
    std::vector<std::vector<float>> planes;
    for (std::size_t c = 0; c < sources.size(); ++c) planes.push_back(channel(sources[c], static_cast<unsigned>(c + 1)));
    analysis::SpeechBandLevels levels;
    EXPECT_TRUE(levels.begin({kRate, static_cast<int>(planes.size()), std::nullopt}));
    analysis_testing::feed_planes(levels, planes, 997);
    auto curves = analysis::levels_above_floor(levels.finish(), kBins);
    analysis::scale_curves_together(curves);
    return curves;
}

double mean_over(const std::vector<double>& curve, double from, double to) {
    double sum = 0;
    int n = 0;
    for (std::size_t b = 0; b < curve.size(); ++b) {
        const double t = (static_cast<double>(b) + 0.5) * kSeconds / static_cast<double>(curve.size());
        if (t >= from && t < to) sum += curve[b], ++n;
    }
    return n > 0 ? sum / n : 0;
}
}  // namespace

TEST(SpeechBandLevels, EachChannelReadsItsSpeechAboveItsOwnFloor) {
    // Two talkers at once, 2-4 s, as loud as each other; what each microphone adds differs.
    struct Case {
        const char* proves;
        Source other;     // channel 1: the microphone under test
        double ratio;     // its level in 2-4 s over channel 0's
        double tolerance;
    };
    const Source plain{0.05, 2, 4};
    const Case cases[] = {
        {"a -10 dBFS rumble below the speech band adds nothing", {0.05, 2, 4, 0.3}, 1.0, 0.1},
        {"louder room tone is taken off as the channel's floor", {0.05, 2, 4, 0, 0.03}, 1.0, 0.15},
        {"a microphone set 10 dB hotter keeps its lead", {0.158, 2, 4}, 3.16, 0.3},
    };
    for (const auto& c : cases) {
        auto curves = curves_of({plain, c.other});
        EXPECT_NEAR(mean_over(curves[1], 2.25, 3.75) / mean_over(curves[0], 2.25, 3.75), c.ratio, c.tolerance) << c.proves;
        // outside the talk both channels read as quiet as the room
        EXPECT_LT(mean_over(curves[1], 5, 8), 0.05 * mean_over(curves[1], 2.25, 3.75)) << c.proves;
    }
}

TEST(SpeechBandLevels, OneGainForAllChannelsBringsTheLoudestSpeechToTheReference) {
    auto curves = curves_of({{0.01, 1, 3}, {0.001, 4, 6}});
    EXPECT_NEAR(mean_over(curves[0], 1.25, 2.75), 0.5, 0.05);
    EXPECT_NEAR(mean_over(curves[1], 4.25, 5.75), 0.05, 0.01);  // 20 dB below, as recorded
}

TEST(RecordingLevels, EachTalkerIsLoudestOnHisOwnMicrophoneOfTheRecording) {
    testing_support::TempHome home;
    testing_support::Harness h;
    store_fixtures::insert_transcript("t-levels");
    auto r = h.invoke("compute_recording_channel_levels",
                      {{"recordingPaths", json::array({testing_support::fixture("four_voices.trm")})},
                       {"maxBins", 64},
                       {"totalDurationSec", 8.0},
                       {"transcriptId", "t-levels"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["persisted"], true);
    EXPECT_EQ((*r)["channelCount"], 4);
    const json stored = json::parse(store_fixtures::stored("t-levels", "channel_volume_data"));
    ASSERT_EQ(stored.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) {
        // channel ch starts its sentence at 0.3 + 1.9 ch s: half a second in, it leads
        const auto bin = static_cast<std::size_t>((0.8 + 1.9 * ch) / 8.0 * 64);
        int loudest = 0;
        for (int other = 1; other < 4; ++other)
            if (stored[other]["rms"][bin].get<double>() > stored[loudest]["rms"][bin].get<double>()) loudest = other;
        EXPECT_EQ(loudest, ch) << "bin " << bin;
    }
}

// Recorded human speech with what rooms add (cross-talk a few milliseconds late, a hot microphone,
// a rumble, a hum): in the middle of each talker's turn his own microphone reads loudest.
TEST(RecordingLevels, RecordedVoicesAreLoudestOnTheirOwnMicrophones) {
    testing_support::TempHome home;
    testing_support::Harness h;
    auto r = h.invoke("compute_recording_channel_levels",
                      {{"recordingPaths", json::array({testing_support::fixture("recorded_voices.trm")})}, {"maxBins", 72}});
    ASSERT_TRUE(r) << r.error();
    const json& channels = (*r)["channels"];
    ASSERT_EQ(channels.size(), 4u);
    struct Turn {
        int channel;
        double from, to;
    };
    const Turn turns[] = {{0, 0.5, 3.5}, {1, 4.5, 6.5}, {2, 9.0, 13.0}, {3, 14.0, 16.0}};
    for (const auto& turn : turns) {
        // every quarter second of the turn's middle half, where the talker is surely speaking
        for (double t = turn.from + (turn.to - turn.from) / 4; t < turn.to - (turn.to - turn.from) / 4; t += 0.25) {
            const auto bin = static_cast<std::size_t>(t / 18.0 * 72);
            double own = channels[turn.channel]["rms"][bin].get<double>(), loudest_other = 0;
            for (int c = 0; c < 4; ++c)
                if (c != turn.channel) loudest_other = std::max(loudest_other, channels[c]["rms"][bin].get<double>());
            // a word's pause may leave a bin to the room: compare only where someone speaks
            if (own + loudest_other > 0.05) {
                EXPECT_GT(own, loudest_other) << "channel " << turn.channel << " at " << t << " s";
            }
        }
    }
}

TEST(RecordingLevels, RefusesWhatItCannotRead) {
    testing_support::TempHome home;
    testing_support::Harness h;
    auto none = h.invoke("compute_recording_channel_levels", {{"recordingPaths", json::array()}});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No recording files for channel levels");
    auto junk = h.invoke("compute_recording_channel_levels",
                         {{"recordingPaths", json::array({testing_support::fixture("four_voices.trm"), testing_support::fixture("junk.trm")})}});
    ASSERT_FALSE(junk);
    EXPECT_NE(junk.error().find("Probe failed"), std::string::npos) << junk.error();
}
