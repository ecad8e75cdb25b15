#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "analysis/tests/media.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::outcome;

namespace {
// Chunk files named "{seconds}s_{k}.wav": the stand-in ffprobe reports the seconds (and fails
// for names beginning "nodur"), the stand-in ffmpeg prints 100 windows at -6k dB. The files
// themselves are short real WAVs, so the in-process reads work on them.
class StitchedLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample = analysis_testing::make_tone(dir.path() + "/sample.wav", 0.1, {"-c:a", "pcm_s16le"});
        fakes.add("ffprobe",
                  "for a; do last=\"$a\"; done\n"
                  "b=$(basename \"$last\")\n"
                  "case \"$b\" in nodur*) echo 'no duration' >&2; exit 1;; esac\n"
                  "echo \"${b%%s_*}\"");
        fakes.add("ffmpeg",
                  "prev=''; for a; do [ \"$prev\" = -i ] && in=\"$a\"; prev=\"$a\"; done\n"
                  "b=$(basename \"$in\" .wav); k=${b##*_}\n"
                  "i=0; while [ $i -lt 100 ]; do\n"
                  "  echo \"[Parsed_ametadata_2 @ 0x1] lavfi.astats.Overall.RMS_level=-$((k*6)).0\" >&2; i=$((i+1))\n"
                  "done");
    }
    std::string chunk(const std::string& name) {
        std::string path = dir.path() + "/" + name;
        if (!fs::exists(path)) fs::copy_file(sample, path);
        return path;
    }
    std::vector<std::string> chunks(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(chunk(n));
        return out;
    }
    Result<json> run(const std::string& name, const json& args) { return h.invoke(name, args); }

    testing_support::TempHome home;
    testing_support::TempDir dir;
    testing_support::FakePrograms fakes;
    testing_support::Harness h;
    std::string sample;
};

double level(int k) { return std::pow(10.0, -6.0 * k / 20.0); }
}  // namespace

TEST_F(StitchedLevelsTest, ChunksShareTheCurveByDuration) {
    std::string junk = dir.path() + "/900s_9.wav";
    testing_support::write_file(junk, "not audio at all");
    struct Case {
        std::vector<std::string> chunks;
        json total, fallback;
        std::string expected;                  // "bins duration", or the error
        std::vector<std::pair<int, int>> at;   // (bin, k): the bin holds chunk k's level
    };
    const Case cases[] = {
        // Four chunks of 900 s: shares of 50 each, 200 values.
        {chunks({"900s_0.wav", "900s_1.wav", "900s_2.wav", "900s_3.wav"}), nullptr, nullptr, "200 3600", {{0, 0}, {49, 0}, {50, 1}, {199, 3}}},
        // Two chunks: 100 each.
        {chunks({"900s_0.wav", "900s_1.wav"}), nullptr, nullptr, "200 1800", {{99, 0}, {100, 1}}},
        // Eight chunks: shares of 25, measured as 50 each, yet every chunk keeps its eighth of the
        // curve; the last bins show the last chunk, not the fourth.
        {chunks({"900s_0.wav", "900s_1.wav", "900s_2.wav", "900s_3.wav", "900s_4.wav", "900s_5.wav", "900s_6.wav", "900s_7.wav"}),
         nullptr, nullptr, "200 7200", {{0, 0}, {24, 0}, {25, 1}, {100, 4}, {199, 7}}},
        // A 10 s chunk in 3600 s gets one bin (its share rounds up to 1).
        {chunks({"10s_1.wav", "3590s_2.wav"}), 3600.0, nullptr, "200 3600", {{0, 1}, {1, 2}, {100, 2}}},
        // No duration known at all: the error, or the whole file when one is given.
        {chunks({"nodur_1.wav", "nodur_2.wav"}), nullptr, nullptr, "error: Could not determine total duration for stitched channel RMS", {}},
        {chunks({"nodur_1.wav", "nodur_2.wav"}), nullptr, chunk("900s_5.wav"), "200 900", {{0, 5}}},
        // An empty fallback path is none.
        {chunks({"nodur_1.wav"}), nullptr, "", "error: Could not determine total duration for stitched channel RMS", {}},
        // A chunk that cannot be measured in any way: the whole file instead.
        {{chunk("900s_1.wav"), junk}, nullptr, chunk("900s_6.wav"), "200 900", {{0, 6}}},
        // No chunks: an error, whatever the fallback.
        {{}, nullptr, chunk("900s_5.wav"), "error: No chunk paths for stitched channel RMS", {}},
    };
    for (const auto& c : cases) {
        json args{{"chunkFilePaths", c.chunks}, {"maxBins", 200}, {"totalDurationSec", c.total}, {"fallbackFilePath", c.fallback}};
        auto r = run("compute_stitched_channel_rms_bins", args);
        std::string got = r ? fmt::format("{} {}", (*r)["bins"].get<int>(), (*r)["duration"].get<double>()) : "error: " + r.error();
        EXPECT_EQ(got, c.expected) << args.dump();
        if (!r) continue;
        ASSERT_EQ((*r)["rms"].size(), (*r)["bins"].get<std::size_t>());
        for (auto [bin, k] : c.at) EXPECT_NEAR((*r)["rms"][bin].get<double>(), level(k), 1e-9) << "bin " << bin << " of " << args.dump();
    }
}

TEST_F(StitchedLevelsTest, AllChannels) {
    store_fixtures::insert_transcript("t-vol");
    auto lists = [&](std::vector<std::vector<std::string>> names) {
        json out = json::array();
        for (auto& l : names) out.push_back(chunks(l));
        return out;
    };
    struct Case {
        json chunk_lists, fallbacks, total, transcript;
        std::string expected;  // the reply without its curves, or the error
        std::size_t curves;
    };
    const Case cases[] = {
        // Three chunk lists and four fallbacks: four channels, the fourth from its fallback file.
        {lists({{"900s_0.wav"}, {"900s_1.wav"}, {"900s_2.wav"}}), chunks({"900s_0.wav", "900s_1.wav", "900s_2.wav", "900s_3.wav"}),
         nullptr, nullptr, R"({"channelCount":4,"durationSec":900.0,"persisted":false})", 4},
        // A blank transcript id is none: not stored, the curves answered.
        {lists({{"900s_0.wav"}}), json::array(), 1200.0, "   ", R"({"channelCount":1,"durationSec":1200.0,"persisted":false})", 1},
        // A total duration of 0 is none: the first channel's curve gives the duration.
        {lists({{"900s_0.wav", "900s_1.wav"}}), json::array(), 0.0, nullptr, R"({"channelCount":1,"durationSec":1800.0,"persisted":false})", 1},
        // Stored: the reply leaves the curves out.
        {lists({{"900s_0.wav"}, {"900s_1.wav"}}), json::array(), nullptr, "t-vol", R"({"channelCount":2,"durationSec":900.0,"persisted":true})", 0},
        {json::array(), json::array(), nullptr, nullptr, "error: No channels for stitched RMS", 0},
        {json::array({json::array({""})}), json::array(), nullptr, nullptr, "error: channel 0: no chunk or fallback paths", 0},
        // An empty fallback is measured, and fails like any missing file.
        {json::array({json::array()}), json::array({""}), nullptr, nullptr, "error: Failed to open: No such file or directory (os error 2)", 0},
    };
    for (const auto& c : cases) {
        json args{{"channelChunkPaths", c.chunk_lists}, {"channelFallbackPaths", c.fallbacks}, {"maxBins", 200},
                  {"totalDurationSec", c.total}, {"transcriptId", c.transcript}};
        auto r = run("compute_all_stitched_channel_rms_bins", args);
        std::size_t curves = 0;
        if (r && r->contains("channels")) {
            curves = (*r)["channels"].size();
            for (std::size_t i = 0; i < curves; ++i) EXPECT_NEAR((*r)["channels"][i]["rms"][0].get<double>(), level(static_cast<int>(i)), 1e-9);
            r->erase("channels");
        }
        EXPECT_EQ(outcome(r), c.expected) << args.dump();
        EXPECT_EQ(curves, c.curves) << args.dump();
    }
    std::string stored = store_fixtures::stored("t-vol", "channel_volume_data");
    EXPECT_TRUE(stored.starts_with(R"([{"ch":0,"rms":[1.0,1.0,)")) << stored.substr(0, 60);
    EXPECT_NE(stored.find(R"(]},{"ch":1,"rms":[0.501187233627272)"), std::string::npos);
    EXPECT_EQ(stored.find(' '), std::string::npos) << "compact";
}
