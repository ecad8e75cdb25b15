#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "analysis/channel_rms.hpp"
#include "analysis/tests/media.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using analysis_testing::make_tone;
using platform::json;
using store_fixtures::outcome;
using testing_support::FakePrograms;

namespace {
class LevelsTest : public ::testing::Test {
protected:
    Result<json> run(const std::string& name, const json& args) { return h.invoke(name, args); }
    std::string tone(const std::string& name, double seconds, const std::string& source = "") {
        return make_tone(dir.path() + "/" + name, seconds, {"-c:a", "pcm_s16le"}, source);
    }

    testing_support::TempHome home;
    testing_support::TempDir dir;
    testing_support::Harness h;
};

// Counts the values above zero.
std::size_t measured(const json& rms) {
    std::size_t n = 0;
    for (const auto& v : rms) n += v.get<double>() > 0;
    return n;
}
}  // namespace

TEST(AstatsFilter, OneFramePerWindow) {
    EXPECT_EQ(analysis::astats_rms_filter(18.0, 44100), "asetnsamples=n=793800:p=0,astats=metadata=1:reset=1,ametadata=print");
    EXPECT_EQ(analysis::astats_rms_filter(0.25, 48000), "asetnsamples=n=12000:p=0,astats=metadata=1:reset=1,ametadata=print");
}

TEST_F(LevelsTest, FfmpegGivesOneValuePerWindow) {
    // ffmpeg's astats reports once per frame it receives; without cutting the stream into windows a
    // six-second file gives about 130 values, and the curve kept only its first seconds.
    jobs::FfmpegGate gate;
    struct Case {
        double seconds;
        std::int64_t bins;
        std::size_t windows;  // values above zero
    };
    const Case cases[] = {
        {6.0, 50, 50},   // 24 windows at the 0.25 s minimum, spread over the 50 bins
        {20.0, 50, 50},  // 0.4 s windows: exactly one value per bin
    };
    for (const auto& c : cases) {
        std::string wav = tone(fmt::format("tone{}.wav", c.seconds), c.seconds);
        auto r = analysis::compute_rms_bins_astats(gate, wav, c.bins, std::nullopt);
        ASSERT_TRUE(r) << r.error();
        EXPECT_DOUBLE_EQ(r->first, c.seconds);
        ASSERT_EQ(r->second.size(), static_cast<std::size_t>(c.bins));
        EXPECT_EQ(measured(json(r->second)), c.windows) << c.seconds;
        // lavfi's sine is at 1/8 of full scale: its RMS is that over the square root of two.
        EXPECT_NEAR(r->second[0], 0.125 / std::sqrt(2.0), 0.002);
    }
}

TEST_F(LevelsTest, TheCurveSpansTheRecording) {
    // Silence, then a tone from the middle on: the loud bins are the second half of the curve,
    // also for a file too short for a window per bin.
    jobs::FfmpegGate gate;
    for (const double seconds : {6.0, 20.0}) {
        const std::string half = fmt::format("sine=f=440:r=44100:d={0},volume=enable='lt(t,{1})':volume=0", seconds, seconds / 2);
        std::string wav = tone(fmt::format("half{}.wav", seconds), seconds, half);
        auto r = analysis::compute_rms_bins_astats(gate, wav, 50, std::nullopt);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(r->second.size(), 50u);
        for (std::size_t b = 0; b < 50; ++b) {
            if (b < 24) {
                EXPECT_LT(r->second[b], 0.001) << seconds << " s, bin " << b;
            } else if (b > 25) {
                EXPECT_GT(r->second[b], 0.05) << seconds << " s, bin " << b;
            }
        }
    }
}

TEST_F(LevelsTest, BinCountsAndTheNormalPath) {
    std::string wav = tone("three.wav", 3.0);
    std::string silent = tone("silent.wav", 3.0, "anullsrc=r=44100:cl=mono:d=3");
    struct Case {
        std::string path;
        json max_bins;
        unsigned bins;
        std::size_t windows;
    };
    const Case cases[] = {
        {wav, nullptr, 200, 200},   // no request: 200 bins, twelve quarter-second windows spread over them
        {wav, 10, 50, 50},          // raised to 50
        {wav, 5000, 5000, 5000},    // quarter-second bins of a long recording are not held back
        {wav, 200000, 172800, 172800},  // held to twelve hours of quarter seconds
        {silent, nullptr, 200, 0},  // digital silence: ffmpeg prints -inf, read as 0
    };
    for (const auto& c : cases) {
        auto r = run("compute_channel_rms_bins", {{"filePath", c.path}, {"maxBins", c.max_bins}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["bins"], c.bins);
        EXPECT_EQ((*r)["rms"].size(), c.bins);
        EXPECT_EQ(measured((*r)["rms"]), c.windows);
        EXPECT_EQ((*r)["duration"], 3.0) << "the probed duration";
    }
}

TEST_F(LevelsTest, WhenFfmpegCannotMeasure) {
    // Left channel at 0.5, right silent: ffmpeg measures both, the in-process fallback the left.
    std::string stereo = tone("stereo.wav", 2.0, "aevalsrc=0.5|0:d=2:s=8000");
    std::string avi = analysis_testing::make_media(
        {"-f", "lavfi", "-i", "aevalsrc=0.5:d=2:s=8000", "-c:a", "pcm_s16le", "-f", "avi", dir.path() + "/clip.avi"});
    auto first = [&](const std::string& path) {
        auto r = run("compute_channel_rms_bins", {{"filePath", path}, {"maxBins", 50}});
        return r ? fmt::format("{} {:.3f} {:.1f}", (*r)["bins"].get<int>(), (*r)["rms"][0].get<double>(), (*r)["duration"].get<double>())
                 : "error: " + r.error();
    };
    EXPECT_EQ(first(stereo), "50 0.354 2.0");
    EXPECT_EQ(first(avi), "50 0.500 2.0") << "ffmpeg reads the audio of an AVI";

    struct Case {
        std::string ffmpeg, ffprobe;  // bodies of the stand-ins ("" = the real program)
        std::string path, expected;
    };
    const Case cases[] = {
        // ffmpeg fails: the in-process measurement of the first channel answers.
        {"exit 1", "", stereo, "50 0.500 2.0"},
        // the duration cannot be probed: the same.
        {"", "exit 1", stereo, "50 0.500 2.0"},
        // ffmpeg ends normally without one RMS line: near silence, zeros, no duration known.
        {"exit 0", "", stereo, "50 0.000 0.0"},
        // the in-process measurement refuses AVI.
        {"exit 1", "", avi, "error: AVI not supported for channel RMS"},
        {"exit 1", "", dir.path() + "/missing.wav", "error: Failed to open: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        FakePrograms fakes;
        if (!c.ffmpeg.empty()) fakes.add("ffmpeg", c.ffmpeg);
        if (!c.ffprobe.empty()) fakes.add("ffprobe", c.ffprobe);
        EXPECT_EQ(first(c.path), c.expected) << c.ffmpeg << " / " << c.ffprobe;
    }
}

TEST_F(LevelsTest, TheDurationHint) {
    std::string wav = tone("hinted.wav", 3.0);
    jobs::FfmpegGate gate;
    struct Case {
        std::optional<double> hint;
        bool ffmpeg_prints_nothing;
        double duration;
    };
    const Case cases[] = {
        {7.5, false, 7.5},          // a hint above 0 is taken as the duration
        {0.0, false, 3.0},          // 0 is ignored by the measurement: the file is probed
        {-2.0, false, 3.0},         // so is a negative hint
        {-2.0, true, -2.0},         // the near-silent answer reports the hint itself
        {std::nullopt, true, 0.0},  // and 0 without one
    };
    for (const auto& c : cases) {
        std::optional<FakePrograms> fakes;
        if (c.ffmpeg_prints_nothing) {
            fakes.emplace();
            fakes->add("ffmpeg", "exit 0");
        }
        auto r = analysis::channel_rms_astats_or_decode(gate, wav, 50, c.hint);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->duration, c.duration) << c.hint.value_or(-99);
        EXPECT_EQ(r->bins, 50u);
    }
}
