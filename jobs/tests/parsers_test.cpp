/*
 * Checks the parsers that read ffmpeg and ffprobe output, the audio signature taken from a probe,
 * and the list file for ffmpeg's concat demuxer. The tests mostly walk a table of cases through
 * one function, so a new edge case is usually one more row. Tests that touch the disk work inside
 * a temporary folder of their own. The last one goes through the whole chain: it writes a list,
 * runs the ffmpeg command on it through the gate and probes the joined file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "jobs/concat_list.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "jobs/ffmpeg_parsers.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/trm_signature.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"

using namespace jobs;
using platform::json;

// The result -100 stands both for a missing key and for a value that does not parse, so a caller
// cannot tell either from a measured -100 dB.
TEST(Volumedetect, ReadsTheFirstValue) {
    struct Case { const char* text; const char* key; double value; };
    const Case cases[] = {
        {"[Parsed_volumedetect_0 @ 0x1] mean_volume: -23.4 dB\n", "mean_volume", -23.4},  // usual report line
        {"max_volume: -1.5 dB\r\nmean_volume: -20.0 dB", "max_volume", -1.5},               // CRLF line ends
        {"nothing here\n", "mean_volume", -100.0},                                          // no key: -100
        {"mean_volume: oops\nmean_volume: -7 dB\n", "mean_volume", -7.0},                   // first line without dB skipped
        {"mean_volume:: -3 dB", "mean_volume", -3.0},                                       // several colons dropped
        {"mean_volume: abc dB\n", "mean_volume", -100.0},                                   // unparsable value skipped
        {"MEAN_VOLUME: -3 dB", "mean_volume", -100.0},                                      // key is case-sensitive
    };
    // Exact comparison works here because the parsed decimal and the literal round to the same
    // double.
    for (const auto& c : cases) EXPECT_EQ(parse_volumedetect_value(c.text, c.key), c.value) << c.text;
    // Minus infinity is a valid reading and must come through as such, not turn into the -100 used
    // for missing values.
    EXPECT_EQ(parse_volumedetect_value("max_volume: -inf dB", "max_volume"), -INFINITY);
}

TEST(Astats, RmsSeries) {
    // Each level in dB becomes a linear amplitude, 10^(dB/20): -20 gives 0.1, 0 gives 1 and -40
    // gives 0.01.
    auto s = parse_astats_rms_series(
        "lavfi.astats.Overall.RMS_level=-20.0\n"
        "\n"
        "lavfi.astats.overall.rms_level=0\n"     // key in any letter case
        "lavfi.astats.Overall.RMS_level=-inf\n"  // silence
        "lavfi.astats.Overall.RMS_level=abc\n"   // not a number: nothing
        "Overall.RMS_level: -40 dB\n"            // colon form, first word only
        "Overall.RMS_level\n");                  // neither = nor :
    // Seven lines go in and four values come out. The assertion stops the test here, since the
    // indexing below would read past the end of a shorter series.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[0], 0.1, 1e-12);
    EXPECT_EQ(s[1], 1.0);
    // Silence keeps its place in the series as an exact zero, whereas the "abc" line after it adds
    // no entry at all.
    EXPECT_EQ(s[2], 0.0);
    EXPECT_NEAR(s[3], 0.01, 1e-12);
    EXPECT_TRUE(parse_astats_rms_series("").empty());
}

TEST(Astats, FitToBins) {
    // The fitted series has exactly `bins` entries whatever the input length; values are cut or
    // padded at the end, never resampled.
    struct Case { std::vector<double> series; std::size_t bins; std::vector<double> fitted; };
    const Case cases[] = {
        {{1, 2, 3}, 2, {1, 2}},     // longer: cut
        {{1}, 3, {1, 0, 0}},        // shorter: padded with zeros
        {{}, 2, {0, 0}},            // empty: zeros
        {{1, 2}, 2, {1, 2}},        // equal: unchanged
        {{1, 2}, 0, {}},            // no bins: empty
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_rms_series_to_bins(c.series, c.bins), c.fitted);
}

TEST(TrmSignature, FromProbe) {
    json video = {{"codec_type", "video"}};
    // The channel count is passed as JSON, not as an int, so that a row can choose its number
    // type: 2 is an integer and counts, 2.0 is a float and falls back to 1.
    auto audio = [](json ch) { return json{{"codec_type", "audio"}, {"channels", ch}}; };
    struct Case { json probe; const char* path; std::optional<json> signature; };
    const Case cases[] = {
        {{{"streams", {video, audio(2)}}}, "a.wav", json{{"channels", 2}, {"codec_name", "unknown"}, {"sample_rate", "44100"}}},  // first audio stream
        {{{"streams", {video}}}, "a.wav", std::nullopt},                          // video only: nothing
        {{{"streams", "x"}}, "a.wav", std::nullopt},                              // no stream array: nothing
        {{{"streams", {audio(2)}}}, "/x/A.TRM", json{{"channels", 4}, {"codec_name", "unknown"}, {"sample_rate", "44100"}}},  // TRM rule
        {{{"streams", {audio(6)}}}, "a.trm", json{{"channels", 6}, {"codec_name", "unknown"}, {"sample_rate", "44100"}}},     // 5+ kept
        {{{"streams", {audio(2.0)}}}, "a.wav", json{{"channels", 1}, {"codec_name", "unknown"}, {"sample_rate", "44100"}}},   // fractional: 1
        {{{"streams", {{{"codec_type", "audio"}, {"codec_name", "aac"}, {"sample_rate", 48000}}}}}, "a.wav",
         json{{"channels", 1}, {"codec_name", "aac"}, {"sample_rate", "44100"}}},  // numeric rate: default
        {{{"streams", {{{"codec_type", "audio"}, {"sample_rate", "48000"}, {"channels", 1}}, audio(3)}}}, "a.wav",
         json{{"channels", 1}, {"codec_name", "unknown"}, {"sample_rate", "48000"}}},  // later streams ignored
    };
    for (const auto& c : cases) {
        auto sig = audio_signature_from_probe(c.probe, c.path);
        // Presence is compared first and ends the test on a mismatch; otherwise `*c.signature`
        // below could be read from an empty optional.
        ASSERT_EQ(sig.has_value(), c.signature.has_value()) << c.probe.dump();
        if (sig) {
            EXPECT_EQ(signature_to_json(*sig), *c.signature) << c.probe.dump();
        }
    }
}

TEST(ConcatList, Lines) {
    struct Case { std::vector<std::string> paths; std::string text; };
    // Backslashes are doubled by the C++ literals: the second row's real text is file
    // '/a/it'\''s.mp3', and the third holds a single backslash.
    const Case cases[] = {
        {{"/a/x.mp3", "/b/y z.mp3"}, "file '/a/x.mp3'\nfile '/b/y z.mp3'\n"},  // one line each, in order
        {{"/a/it's.mp3"}, "file '/a/it'\\''s.mp3'\n"},                       // quote closed, escaped, reopened
        {{"/a/back\\slash #x.mp3"}, "file '/a/back\\slash #x.mp3'\n"},      // nothing else is special in quotes
        {{}, ""},                                                            // empty list, empty file
    };
    for (const auto& c : cases) EXPECT_EQ(concat_list_text(c.paths).value(), c.text);
    // A relative path is made absolute against the working directory, so the expected text has to
    // be built at run time.
    auto rel = concat_list_text({"rel.mp3"});
    EXPECT_EQ(rel.value(), "file '" + (std::filesystem::current_path() / "rel.mp3").string() + "'\n")
        << "relative to the list's folder otherwise";
}

TEST(ConcatList, LineBreaksAreRefused) {
    testing_support::TempDir d;
    std::string list = d.path() + "/list.txt";
    struct Case { std::string path; std::string error; };
    // A raw line break would end the "file" line and let the rest of the path be read as a
    // directive of its own, as the first row would. The error shows the break as a visible \n or
    // \r, which keeps the message on one line.
    const Case cases[] = {
        {"/a/x.mp3\nfile '/etc/passwd", "Cannot join a file whose path holds a line break: /a/x.mp3\\nfile '/etc/passwd"},
        {"/a/x\r.mp3", "Cannot join a file whose path holds a line break: /a/x\\r.mp3"},
    };
    for (const auto& c : cases) {
        // A good path comes first, to show that one bad entry refuses the whole list before the
        // file is created.
        auto r = write_concat_list_file({"/ok.mp3", c.path}, list);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(list)) << "nothing written";
    }
    // The parent folder is not created on demand; its absence comes back as the system's error
    // text.
    auto bad = write_concat_list_file({"/a"}, d.path() + "/no/such/list.txt");
    EXPECT_EQ(bad.error(), "Failed to create concat list file: No such file or directory (os error 2)");
}

TEST(ConcatList, FfmpegReadsQuotedPathsBack) {
    testing_support::TempDir d;
    std::string list = d.path() + "/list.txt";
    // One name holds a quote and a space, the other letters outside ASCII, so both the quoting and
    // the bytes of the path have to survive ffmpeg's own reading.
    ASSERT_TRUE(write_concat_list_file({testing_support::fixture("it's quoted.mp3"), testing_support::fixture("Müller ñandú.mp3")}, list));
    FfmpegGate gate;
    std::string out = d.path() + "/joined.wav";
    // The list holds absolute paths, which the concat demuxer rejects unless "-safe 0" is given.
    auto st = gate.output(ffmpeg_command({"-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i", list, out}));
    ASSERT_TRUE(st) << st.error();
    EXPECT_TRUE(st->status.success()) << st->stderr_bytes;
    // Anything from 5.8 to 6.2 seconds passes; a join that lost one of the two files would come
    // out shorter.
    EXPECT_NEAR(probe_audio_duration_sec(out).value(), 6.0, 0.2);
}
