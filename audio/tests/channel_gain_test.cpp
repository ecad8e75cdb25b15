/*
 * Drives two audio commands through the harness: one exports a single channel at a given gain, the
 * other mixes the channels down with a boost for each. Tests with the real ffmpeg measure the
 * finished file; tests with a fake one read back its recorded arguments, so their input paths need
 * not exist. The last two tests call the file-name and filter-graph helpers directly. Errors are
 * compared as whole strings, so rewording a message breaks a test here.
 */
#include <regex>

#include "audio/channel_gain.hpp"
#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
// Outputs land in tmp or below it, which is why the tests compare parent folders with tmp.path().
// It is declared before the harness, so it exists before the harness is built and outlives it.
class ChannelGainTest : public ::testing::Test {
protected:
    Result<json> export_gain(const std::string& file, const json& channel, double gain) {
        return h.invoke("export_channel_with_gain", {{"filePath", file}, {"channelIndex", channel}, {"gain", gain}});
    }
    Result<json> remix(const std::string& file, const json& boosts) {
        return h.invoke("remix_with_channel_boosts", {{"filePath", file}, {"boosts", boosts}});
    }
    // Answers the path of the recording, not its contents: there is something to read only after a
    // command has run ffmpeg. Arguments are stored one to a line, in the order given.
    std::string fake_ffmpeg(FakePrograms& fakes) {
        const std::string file = tmp.path() + "/args";
        add_recording_ffmpeg(fakes, file);
        return file;
    }
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST_F(ChannelGainTest, ExportsOneChannelAsAMonoMp3) {
    // one_voice_ch2.trm speaks on channel 2 only, from about 4.1 s.
    auto r = export_gain(fixture("one_voice_ch2.trm"), 2, 2);
    ASSERT_TRUE(r) << r.error();
    std::string out = *r;
    EXPECT_EQ(fs::path(out).parent_path(), tmp.path());
    EXPECT_TRUE(std::regex_match(fs::path(out).filename().string(), std::regex("tavik_ch2_gain_2\\.00_[0-9a-f-]{36}\\.mp3")));
    // ffprobe prints the fields in its own order, not the requested one: the sample rate first,
    // then the channel count.
    EXPECT_EQ(testing_support::command_output("ffprobe -v error -show_entries stream=channels,sample_rate -of csv=p=0 '" + out + "'"),
              "48000,1\n");
    // The same gain on a channel where nobody speaks gives the level to beat. Were the index
    // ignored, both files would hold the same channel and differ by about 0 dB, not 40.
    auto quiet = export_gain(fixture("one_voice_ch2.trm"), 0, 2);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_GT(channel_mean_db(out, 0, 8), channel_mean_db(*quiet, 0, 8) + 40) << "channel 2 was taken, not the first";
}

TEST_F(ChannelGainTest, FilterAndNameOfTheExport) {
    FakePrograms fakes;
    std::string args = fake_ffmpeg(fakes);
    auto r = export_gain("/IN", 0, 0.01);  // the lowest gain still moves the level; 0 is the first channel
    ASSERT_TRUE(r) << r.error();
    const fs::path out = std::string(*r);
    // Two decimals in the name, four in the filter: 0.01 is gain_0.01 here and volume=0.0100 in
    // the arguments below.
    EXPECT_TRUE(out.filename().string().starts_with("tavik_ch0_gain_0.01_"));
    // ffmpeg writes beside the output under a hidden name, moved onto it when complete
    const std::string written = last_argument(testing_support::read_file(args));
    // the partial name keeps at most 48 bytes of the output's stem
    EXPECT_TRUE(written.starts_with((out.parent_path() / ("." + out.stem().string().substr(0, 48) + ".partial-")).string())) << written;
    EXPECT_EQ(testing_support::read_file(args),
              "-hide_banner\n-loglevel\nerror\n-y\n-i\n/IN\n-filter_complex\n[0:a]pan=mono|c0=c0,volume=0.0100[a]\n-map\n[a]\n"
              "-ar\n48000\n-c:a\nlibmp3lame\n-q:a\n2\n" + written + "\n");
    EXPECT_TRUE(export_gain("/IN", 3, 10)) << "10 itself is accepted";
}

TEST_F(ChannelGainTest, RemixWithBoosts) {
    // A boost of 0 is allowed and mutes its channel, while the export refuses a gain of 0.
    auto r = remix(fixture("four_voices.trm"), {1, 1, 0, 2.5});
    ASSERT_TRUE(r) << r.error();
    std::string out = *r;
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(tmp.path()) / "tavik_outputs");
    EXPECT_TRUE(std::regex_match(fs::path(out).filename().string(), std::regex("four_voices_boosted_[0-9]+\\.mp3"))) << out;
    EXPECT_EQ(channels_of(out), 1);
    EXPECT_NEAR(duration_of(out), duration_of(fixture("four_voices.trm")), 0.1);
}

TEST_F(ChannelGainTest, RemixesOfSameNamedFilesKeepTheirOwnOutputs) {
    FakePrograms fakes;
    fake_ffmpeg(fakes);
    // Same stem, same second (or nearly): each caller gets a file of its own.
    auto first = remix("/a/Court 1.mp3", {1});
    // If both calls fall within one second, their numbers match and the second name gets _1. If
    // the clock moves on between them, the number alone tells them apart, so the pattern accepts
    // either form.
    auto second = remix("/b/Court 1.mp3", {1});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::regex_match(fs::path(std::string(*second)).filename().string(),
                                 std::regex("Court_1_boosted_[0-9]+(_1)?\\.mp3")));
}

TEST_F(ChannelGainTest, Refusals) {
    struct Case { const char* command; json args; std::string error; };
    const Case cases[] = {
        {"export_channel_with_gain", {{"channelIndex", -1}, {"gain", 1}}, "channel_index must be >= 0"},
        {"export_channel_with_gain", {{"channelIndex", 0}, {"gain", 0}}, "gain must be in (0, 10]"},       // 0 excluded
        {"export_channel_with_gain", {{"channelIndex", 0}, {"gain", 10.5}}, "gain must be in (0, 10]"},
        {"export_channel_with_gain", {{"channelIndex", 2.0}, {"gain", 1}},                                   // whole numbers only
         "invalid args `channelIndex` for command `export_channel_with_gain`: invalid type: floating point `2.0`, expected i32"},
        {"remix_with_channel_boosts", {{"boosts", json::array()}}, "boosts array must not be empty"},
        {"remix_with_channel_boosts", {{"boosts", {1, 11}}}, "boost for channel 1 must be in [0, 10], got 11"},
        {"remix_with_channel_boosts", {{"boosts", {0, 10, -0.5}}}, "boost for channel 2 must be in [0, 10], got -0.5"},
    };
    for (const auto& c : cases) {
        json args = c.args;
        args["filePath"] = fixture("four_voices.trm");
        auto r = h.invoke(c.command, args);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // A remix would go into this folder, so its absence shows that the arguments are checked
    // before the folder is made.
    EXPECT_FALSE(fs::exists(fs::path(tmp.path()) / "tavik_outputs")) << "nothing written";
}

TEST_F(ChannelGainTest, FfmpegFailures) {
    struct Case { const char* command; json args; bool no_ffmpeg; std::string error; };
    const Case cases[] = {
        // ffmpeg fails after writing part of its output
        {"export_channel_with_gain", {{"channelIndex", 0}, {"gain", 1}}, false, "ffmpeg export exited with error"},
        {"remix_with_channel_boosts", {{"boosts", {1}}}, false, "ffmpeg remix exited with error"},
        {"export_channel_with_gain", {{"channelIndex", 0}, {"gain", 1}}, true,
         "ffmpeg export_channel_with_gain failed: No such file or directory (os error 2)"},
        {"remix_with_channel_boosts", {{"boosts", {1}}}, true,
         "ffmpeg remix_with_channel_boosts failed: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        std::optional<FakePrograms> programs;
        // With Path::Only and no ffmpeg added, starting the program fails with error 2. Otherwise
        // the script takes its last argument as the output, writes a few bytes there and exits
        // with 1, leaving a half-written file for the command to remove.
        if (c.no_ffmpeg) programs.emplace(FakePrograms::Path::Only);
        else programs.emplace().add("ffmpeg", "for a; do last=$a; done; echo half > \"$last\"; exit 1");
        json args = c.args;
        args["filePath"] = fixture("junk.mp3");
        auto r = h.invoke(c.command, args);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        // Folders may stay behind, but a plain file here would be the half-written output.
        for (const auto& name : core_files_in(tmp.path()))
            EXPECT_TRUE(fs::is_directory(tmp.path() + "/" + name)) << "left by " << c.error << ": " << name;
    }
}

TEST(BoostedRemix, OutputStem) {
    struct Case { const char* path; const char* stem; };
    const Case cases[] = {
        {"/rec/Court 1 \u2013 2024.05.mp3", "Court_1___2024_05"},  // one "_" per character, runs not collapsed
        {"/rec/ab.c.mp3", "ab_c"},                                  // only the last extension goes
        {"/rec/.mp3", "_mp3"},                                      // a leading dot is part of the stem
        {"/rec/M\u00fcller-\u00f1and\u00fa.wav", "M\u00fcller-\u00f1and\u00fa"},  // letters of any script and "-" stay
        {"/rec/\u0661\u0662\u00bd\u2163.mp3", "\u0661\u0662\u00bd\u2163"},  // Nd, No and Nl numbers stay
        {"/rec/", "audio"},                                         // no file name
        {"/rec/\xff.mp3", "audio"},                                 // a stem that is not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(audio::boosted_output_stem(c.path), c.stem) << c.path;
}

TEST(BoostedRemix, FilterGraph) {
    // There is no normalize=0 here, unlike in asr_remix_graph, so amix applies its default scaling
    // to the inputs. Even a lone input goes through amix, which gives the result the label [out]
    // for one channel as for many.
    EXPECT_EQ(audio::boost_filter_graph({1.0, 2.5}),
              "[0:a]pan=mono|c0=c0,volume=1.0000[ch0];[0:a]pan=mono|c0=c1,volume=2.5000[ch1];"
              "[ch0][ch1]amix=inputs=2:duration=longest[out]");
    EXPECT_EQ(audio::boost_filter_graph({0}), "[0:a]pan=mono|c0=c0,volume=0.0000[ch0];[ch0]amix=inputs=1:duration=longest[out]");
}
