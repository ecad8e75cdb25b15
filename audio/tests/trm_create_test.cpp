/*
 * Tests how a four-channel recording is built from up to four separate sources. The plain tests
 * compare slots and ffmpeg filter graphs as values and text, without running a program. The
 * fixture's tests send the command through the harness: some run the real ffmpeg and judge the
 * file by loudness and length, others put shell scripts in place of ffmpeg and ffprobe to force
 * one outcome. Error texts are compared literally, so rewording a message in the code breaks a
 * test.
 */
#include <fmt/format.h>

#include "audio/tests/audio_test.hpp"
#include "audio/trm_create.hpp"

using namespace audio_testing;

namespace {
// Mean level of one channel over [start, start + seconds).
double window_db(const std::string& path, int channel, double start, double seconds) {
    // The pan filter isolates one channel before volumedetect measures it. The filter reports on
    // standard error at info level, so a quieter "-loglevel" here would remove the value parsed
    // below.
    auto run = jobs::ffmpeg_command({"-hide_banner", "-ss", fmt::format("{}", start), "-t", fmt::format("{}", seconds), "-i",
                                     path, "-af", fmt::format("pan=mono|c0=c{},volumedetect", channel), "-f", "null", "-"})
                   .output();
    // 0.0 dB is full scale. If ffmpeg cannot be started, the four windows tie and loudest_window
    // answers 0, which fails the comparison for channels 1 to 3.
    return run ? jobs::parse_volumedetect_value(run->stderr_bytes, "mean_volume") : 0.0;
}

// four_voices.trm: channel i speaks from 0.3 + 1.9 i s. The window in which a channel is loudest.
int loudest_window(const std::string& path, int channel) {
    int best = -1;
    // Far below the level of digital silence, so the first measured window replaces the -1.
    double best_db = -1000;
    for (int w = 0; w < 4; ++w) {
        // The windows start at 0.3, 2.2, 4.1 and 6.0 s and last 1.5 s; the 0.4 s between them
        // keeps a small shift from encoding from moving a voice into its neighbour's window.
        double db = window_db(path, channel, 0.3 + 1.9 * w, 1.5);
        if (db > best_db) best = w, best_db = db;
    }
    return best;
}

class TrmCreateTest : public ::testing::Test {
protected:
    // Takes the paths as raw JSON, so that a test can also send null or a value of the wrong type.
    Result<json> create(const json& paths, const std::string& output) {
        return h.invoke("create_trm_from_channel_mp3s", {{"channelMp3Paths", paths}, {"outputPath", output}});
    }
    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST(TrmCreationGraph, PadsSourcesAndFillsSilentSlots) {
    // The channel counts run parallel to the slots, not to the inputs: in the first case slot 2
    // reads input 1, and its count of 2 gives the factor 1/2 = 0.5. The 0 of an empty slot is not
    // read.
    struct Case { std::vector<std::optional<std::string>> entries; audio::SlotChannels channels; const char* graph; const char* proves; };
    const Case cases[] = {
        {{"a.mp3", std::nullopt, "b.mp3"}, {2, 0, 2, 0},
         "[0:a]aresample=44100,pan=mono|c0=0.5*c0+0.5*c1,apad=whole_dur=125.500000[a0];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a1];"
         "[1:a]aresample=44100,pan=mono|c0=0.5*c0+0.5*c1,apad=whole_dur=125.500000[a2];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a3];[a0][a1][a2][a3]amerge=inputs=4[out]",
         "slots 0 and 2: input numbers count present slots only; a short list leaves slot 3 silent"},
        {{" ", "", std::nullopt, "  only.mp3 "}, {0, 0, 0, 2},
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a0];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a1];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a2];"
         "[0:a]aresample=44100,pan=mono|c0=0.5*c0+0.5*c1,apad=whole_dur=125.500000[a3];[a0][a1][a2][a3]amerge=inputs=4[out]",
         "blank slots are silent; slot 3 alone reads input 0"},
        {{"mono.wav", "quad.trm"}, {1, 4, 0, 0},
         "[0:a]aresample=44100,pan=mono|c0=c0,apad=whole_dur=125.500000[a0];"
         "[1:a]aresample=44100,pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3,apad=whole_dur=125.500000[a1];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a2];"
         "anullsrc=channel_layout=mono:sample_rate=44100:d=125.500000[a3];[a0][a1][a2][a3]amerge=inputs=4[out]",
         "the down-mix follows each source's channels: a mono source is taken whole"},
    };
    // The entries pass through channel_slots first, so trimming and blank entries are covered too.
    // The names need no files behind them, because the graph is only text.
    for (const auto& c : cases)
        EXPECT_EQ(audio::trm_creation_filter_graph(audio::channel_slots(c.entries), c.channels, "125.500000"), c.graph) << c.proves;
}

TEST(TrmCreationSlots, FirstFourTrimmed) {
    // The absent entry keeps its place instead of letting "b" move up, since the position decides
    // the channel.
    auto slots = audio::channel_slots({" a ", std::nullopt, "\tb", "c", "fifth", "sixth"});
    EXPECT_EQ(slots, (audio::ChannelSlots{"a", std::nullopt, "b", "c"}));  // entries past the fourth ignored
}

// Splits a recording, builds a new one from the parts and splits that again. Each voice has its
// own time window, so channels swapped at either step show up as a wrong window number.
TEST_F(TrmCreateTest, FourChannelFilesRoundTripThroughTheSplit) {
    auto first = h.invoke("split_audio_channels", {{"filePath", fixture("four_voices.trm")}, {"skipPersist", true}});
    ASSERT_TRUE(first) << first.error();
    json channels = (*first)["channels"];
    ASSERT_EQ(channels.size(), 4u);

    const std::string out = tmp.path() + "/new folder/hearing.trm";
    auto made = create(channels, "  " + out + " ");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ((*made)["outputPath"], out);  // trimmed, and its folder created
    EXPECT_EQ((*made)["channels"], 4);
    EXPECT_EQ((*made)["sampleRate"], "44100");
    EXPECT_EQ((*made)["channelLayout"], "4.0");
    EXPECT_NEAR((*made)["durationSec"].get<double>(), duration_of(channels[0]), 0.1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(loudest_window(out, c), c) << "channel " << c << " of the new file";

    auto again = h.invoke("split_audio_channels", {{"filePath", out}, {"skipPersist", true}});
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ((*again)["channels"].size(), 4u);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(loudest_window((*again)["channels"][c], 0), c) << "channel " << c << " split back out";
}

TEST_F(TrmCreateTest, SilentSlotsLastAsLongAsTheLongestSource) {
    const std::string out = tmp.path() + "/one.trm";
    // The only source sits in the last slot, so the length of the three silent ones must come from
    // a source that follows them.
    auto made = create({nullptr, nullptr, nullptr, fixture("speech.mp3")}, out);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(channels_of(out), 4);
    EXPECT_NEAR(duration_of(out), duration_of(fixture("speech.mp3")), 0.1);
    EXPECT_LT(channel_mean_db(out, 0, 2), -80) << "slot 0 is silence";
    EXPECT_GT(channel_mean_db(out, 3, 2), -50) << "channel 4 carries the source";
}

// Each channel of the new file is as loud as its source, whatever the source's channel count.
TEST_F(TrmCreateTest, SourcesKeepTheirLevel) {
    const std::string mono = tmp.path() + "/mono.wav", stereo = tmp.path() + "/stereo.wav";
    ASSERT_TRUE(jobs::ffmpeg_command({"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-af", "volume=0.25", mono})
                    .status()
                    ->success());
    ASSERT_TRUE(jobs::ffmpeg_command({"-v", "error", "-i", mono, "-ac", "2", stereo}).status()->success());
    const std::string out = tmp.path() + "/levels.trm";
    // Braces around plain strings make a JSON array; pairs whose first element is a string would
    // become an object instead.
    auto made = create({mono, stereo}, out);
    ASSERT_TRUE(made) << made.error();
    // Halving would cost about 6 dB, well outside the tolerance of 1 dB.
    EXPECT_NEAR(channel_mean_db(out, 0, 2), channel_mean_db(mono, 0, 2), 1.0) << "the mono source is not halved";
    // Compared with the stereo file itself, because the conversion to two channels may change the
    // level. Its channels are alike, so 0.5*c0+0.5*c1 gives c0 back.
    EXPECT_NEAR(channel_mean_db(out, 1, 2), channel_mean_db(stereo, 0, 2), 1.0) << "the stereo source keeps its level too";
}

TEST_F(TrmCreateTest, RefusedBeforeFfmpeg) {
    const std::string missing = tmp.path() + "/gone.mp3";
    struct Case { json paths; std::string output; std::string error; };
    const Case cases[] = {
        {json::array(), "  ", "Output path is required"},                                        // even without channels
        {{nullptr, " ", ""}, tmp.path() + "/x.trm", "At least one channel MP3 path is required"},  // blank = absent
        {{fixture("speech.mp3"), missing}, tmp.path() + "/x.trm", "Channel file not found: " + missing},
        {{fixture("speech.mp3"), 3}, tmp.path() + "/x.trm",
         "invalid args `channelMp3Paths` for command `create_trm_from_channel_mp3s`: invalid type: integer `3`, expected a string"},
    };
    for (const auto& c : cases) {
        // The integer has to be refused while the arguments are decoded: the function behind the
        // command takes optional strings and could not receive it.
        auto r = create(c.paths, c.output);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        // A missing source is noticed only after the output folder has been prepared, so a
        // leftover file is checked for there too.
        EXPECT_FALSE(fs::exists(tmp.path() + "/x.trm"));
    }
}

TEST_F(TrmCreateTest, WhatFfmpegAndTheProbeReport) {
    FakePrograms fakes;
    const std::string probe_file = tmp.path() + "/probe.json";
    // A call with "stream=" among its arguments gets the case's probe file; other calls get 5.5,
    // the source length quoted in the errors. With the allowed shortfall of 0.5 s the limit is 5.0
    // s: 5.3 passes, 4.9 fails.
    fakes.add("ffprobe", "case \"$*\" in *stream=*) cat '" + probe_file + "';; *) echo 5.5;; esac");
    // In the scripts, "for a; do :; done" leaves the last argument in a, which is the path ffmpeg
    // is to write. A result starting with "{" is the expected reply, anything else the expected
    // error.
    struct Case { const char* ffmpeg; const char* probe; const char* ext; std::string result; };
    const std::string long_err(1300, 'e');
    const Case cases[] = {
        // A ".trm" file counts as four channels whatever its header says; no layout, no rate in the probe.
        {"for a; do :; done; : > \"$a\"", R"({"streams":[{"codec_type":"audio","channels":2}],"format":{"duration":"5.3"}})",
         ".TRM", R"({"channelLayout":"","channels":4,"durationSec":5.3,"sampleRate":"44100"})"},
        // Any other name must really hold four.
        {"for a; do :; done; : > \"$a\"", R"({"streams":[{"codec_type":"audio","channels":2}],"format":{"duration":"5.5"}})",
         ".m4a", "TRM output has 2 channel(s); expected 4"},
        // A file without audio, or shorter than the longest source (5.5 s), is no recording of the sources.
        {"for a; do :; done; : > \"$a\"", R"({"streams":[],"format":{}})", ".trm", "TRM output holds no audio stream"},
        {"for a; do :; done; : > \"$a\"", R"({"streams":[{"codec_type":"video"}]})", ".m4a", "TRM output holds no audio stream"},
        {"for a; do :; done; : > \"$a\"", R"({"streams":[{"codec_type":"audio","channels":4}],"format":{"duration":"4.9"}})",
         ".trm", "TRM output lasts 4.90 s but its longest source lasts 5.50 s"},
        // ffmpeg's failures: the exit code, and the first 1200 characters of its standard error.
        {"printf '%s' \"$(printf 'e%.0s' $(seq 1300))\" >&2; exit 1", "{}", ".trm",
         "ffmpeg create TRM exited with code Some(1). " + long_err.substr(0, 1200)},
        {"kill -9 $$", "{}", ".trm", "ffmpeg create TRM exited with code None. "},
        {"exit 0", "{}", ".trm", "ffmpeg reported success but TRM output file is missing"},
    };
    for (const auto& c : cases) {
        fakes.add("ffmpeg", c.ffmpeg);
        testing_support::write_file(probe_file, c.probe);
        const std::string out = tmp.path() + "/made" + c.ext;
        fs::remove(out);
        // Braces around a single string make an array of one path, not a bare string.
        auto r = create({fixture("speech.mp3")}, out);
        if (c.result.starts_with("{")) {
            ASSERT_TRUE(r) << r.error();
            json want = json::parse(c.result);
            // The path depends on the temporary folder, so it is added here; the comparison then
            // covers the whole reply, and an extra key fails it.
            want["outputPath"] = out;
            EXPECT_EQ(*r, want) << c.ext;
        } else {
            ASSERT_FALSE(r) << c.result;
            EXPECT_EQ(r.error(), c.result);
        }
    }
}

// A file at the chosen path is replaced only by a finished, checked recording: whatever goes
// wrong, it stays as it was and nothing else is left in its folder.
TEST_F(TrmCreateTest, AFailedRunKeepsTheFileThatWasThere) {
    const std::string folder = tmp.path() + "/studio";
    const std::string out = folder + "/hearing.trm";
    fs::create_directories(folder);
    // Only the start of the error is compared, because encoding in whole frames can make the
    // one-second file slightly longer than 1.00 s.
    struct Case { const char* ffmpeg; const char* error_start; const char* proves; };
    const Case cases[] = {
        {"for a; do :; done; echo half > \"$a\"; exit 1", "ffmpeg create TRM exited with code Some(1)", "ffmpeg fails midway"},
        {"for a; do :; done; exec /usr/bin/ffmpeg -v error -y -f lavfi -i anullsrc=cl=quad -t 1 -c:a aac -f ipod \"$a\"",
         "TRM output lasts 1.0", "ffmpeg stops early and still exits with success"},
    };
    for (const auto& c : cases) {
        testing_support::write_file(out, "the earlier recording");
        // Lives for one case only: the run after the loop needs the real ffmpeg again. The second
        // script calls ffmpeg by its full path so that it cannot call itself.
        FakePrograms fakes;
        fakes.add("ffmpeg", c.ffmpeg);
        auto r = create({fixture("speech.mp3")}, out);
        ASSERT_FALSE(r) << c.proves;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error() << " — " << c.proves;
        EXPECT_EQ(testing_support::read_file(out), "the earlier recording") << c.proves;
        // The unfinished file is written beside the output, so one left behind would appear in
        // this listing.
        EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"hearing.trm"}) << c.proves;
    }
    auto made = create({fixture("speech.mp3")}, out);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(channels_of(out), 4) << "a checked recording replaces it";
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"hearing.trm"});
}
