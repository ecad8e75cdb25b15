/*
 * Cuts spans out of recordings with extract_audio_segment and checks the resulting WAV, the
 * command line behind it and the ways it can fail. The first test uses the real ffmpeg and
 * measures format, length and loudness. The second puts a recording stub in its place and compares
 * the arguments word for word. The third makes the extraction fail at different points and looks
 * for leftovers in the temporary folder.
 */
#include <regex>

#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
// "channels,sample_rate" of the first stream, as ffprobe prints them.
std::string stream_shape(const std::string& path) {
    return testing_support::command_output("ffprobe -v error -select_streams a:0 -show_entries stream=channels,sample_rate "
                                           "-of csv=p=0 '" + path + "'")
        .value_or("?");
}

class ExtractTest : public ::testing::Test {
protected:
    Result<json> extract(const std::string& file, double start, double end, json channel = nullptr) {
        return h.invoke("extract_audio_segment",
                        {{"filePath", file}, {"startSec", start}, {"endSec", end}, {"channelIndex", channel}});
    }
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST_F(ExtractTest, MonoWavOfTheSpan) {
    // The floor also picks the check: above -100 the output has to be louder than it, while the
    // -200 of channel 0 switches to requiring less than -80 dB.
    struct Case { json channel; double loud_channel_db_floor; const char* proves; };
    // one_voice_ch2.trm speaks on channel 2 only, from about 4.1 s.
    const Case cases[] = {
        {nullptr, -60, "all channels mixed down: the speech of channel 2 is in it"},
        {2, -60, "channel 2 alone: the speech"},
        {0, -200, "channel 0 alone: silence, so the channel really was picked"},
    };
    for (const auto& c : cases) {
        auto r = extract(fixture("one_voice_ch2.trm"), 4.5, 6.7, c.channel);
        ASSERT_TRUE(r) << c.proves << ": " << r.error();
        std::string out = *r;
        EXPECT_EQ(fs::path(out).parent_path(), tmp.path()) << c.proves;
        // The span 4.5 to 6.7 s appears as 4_6, its fractions cut off. The rest is a random UUID,
        // in which the fixed 4 marks the version and the 8, 9, a or b marks the variant.
        EXPECT_TRUE(std::regex_match(fs::path(out).filename().string(),
                                     std::regex("tavik_seg_4_6_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.wav")))
            << out;
        // ffprobe prints fields in its own order, not in the one asked for, so the rate comes
        // before the channel count.
        EXPECT_EQ(stream_shape(out), "48000,1\n") << c.proves;
        EXPECT_NEAR(duration_of(out), 2.2, 0.05) << c.proves;
        double db = channel_mean_db(out, 0, 3);
        if (c.loud_channel_db_floor > -100) {
            EXPECT_GT(db, c.loud_channel_db_floor) << c.proves;
        } else {
            EXPECT_LT(db, -80) << c.proves;
        }
    }
}

TEST_F(ExtractTest, ArgumentsAndNames) {
    FakePrograms fakes;
    const std::string args_file = tmp.path() + "/args";
    add_recording_ffmpeg(fakes, args_file);
    struct Case { double start, end; json channel; const char* name_prefix; const char* args; };
    const Case cases[] = {
        // Seeking before "-i", times written exactly, the name with the fractions dropped.
        {0.5, 1.9, nullptr, "tavik_seg_0_1_", "-hide_banner -loglevel error -y -ss 0.5 -to 1.9 -i /IN -ac 1 -ar 48000 -f wav"},
        // One channel through a pan filter and no "-ac"; whole times without ".0".
        {3.0, 12.75, 2, "tavik_seg_3_12_",
         "-hide_banner -loglevel error -y -ss 3 -to 12.75 -i /IN -filter_complex [0:a]pan=mono|c0=c2[a] -map [a] -ar 48000 -f wav"},
        // Negative times: toward zero, so -0.5 names 0 and -2.5 names -2.
        {-2.5, -0.5, nullptr, "tavik_seg_-2_0_", "-hide_banner -loglevel error -y -ss -2.5 -to -0.5 -i /IN -ac 1 -ar 48000 -f wav"},
    };
    for (const auto& c : cases) {
        auto r = extract("/IN", c.start, c.end, c.channel);
        ASSERT_TRUE(r) << r.error();
        std::string out = *r;
        EXPECT_TRUE(fs::path(out).filename().string().starts_with(c.name_prefix)) << out;
        // The stub records one argument per line; the loop below joins them with spaces so that
        // they can be compared with the table.
        std::string recorded = testing_support::read_file(args_file);
        std::string joined;
        for (std::size_t p = 0, n; (n = recorded.find('\n', p)) != std::string::npos; p = n + 1)
            joined += (joined.empty() ? "" : " ") + recorded.substr(p, n - p);
        // ffmpeg writes beside the output under a hidden name, moved onto it when complete
        const std::string written = last_argument(recorded);
        // the partial name keeps at most 48 bytes of the output's stem
        EXPECT_TRUE(written.starts_with(tmp.path() + "/." + fs::path(out).stem().string().substr(0, 48) + ".partial-")) << written;
        // The output name differs on each run, so it is taken from the record and not from the
        // table. In the first case the output's stem has 50 bytes, 14 of prefix and 36 of UUID, so
        // the hidden name loses the last two.
        EXPECT_EQ(joined, std::string(c.args) + " " + written);
    }
}

TEST_F(ExtractTest, Failures) {
    struct Case { std::string file; double start, end; bool no_ffmpeg; std::string error; };
    const Case cases[] = {
        {fixture("speech.wav"), 1, 1, false, "Invalid range"},                        // empty span
        {fixture("speech.wav"), 2, 1, false, "Invalid range"},                        // reversed span
        {fixture("junk.trm"), 0, 1, false, "ffmpeg extract exited with error"},       // ffmpeg refuses the input
        {"/in/a.wav", 0, 1, false, "ffmpeg extract exited with error"},              // ffmpeg fails midway (below)
        {fixture("speech.wav"), 0, 1, true, "ffmpeg extract failed: No such file or directory (os error 2)"},  // no ffmpeg
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that a stub or an emptied PATH ends with it. The stub for
        // /in/a.wav writes its output before it fails, which gives the leftover check below a
        // partial file to look for.
        std::optional<FakePrograms> programs;
        if (c.no_ffmpeg) programs.emplace(FakePrograms::Path::Only);
        else if (c.file == "/in/a.wav") programs.emplace().add("ffmpeg", "for a; do last=$a; done; echo RIFF > \"$last\"; exit 1");
        auto r = extract(c.file, c.start, c.end);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(core_files_in(tmp.path()), std::vector<std::string>{}) << "no WAV left: " << c.error;
    }
}
