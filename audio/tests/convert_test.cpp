/*
 * Runs the MP3 conversion commands through a test harness and checks the returned JSON, the output
 * files and the arguments handed to ffmpeg. The first two tests convert real audio and measure the
 * result; the later ones mostly put small shell scripts in place of ffmpeg and ffprobe, so that
 * probe answers, exit codes and signals can be chosen per case. Those scripts leave their records
 * in files under the temporary directory, which the test reads back after the command returns. A
 * request without a transcript id is expected to write to the temporary directory, and one with an
 * id to a folder under the home directory.
 */
#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
// GoogleTest builds a new fixture for each test, so files from one test are not seen by the next.
// Members are constructed in declaration order and destroyed in reverse: the harness starts after
// the temporary home and directory exist and ends before they go.
class ConvertTest : public ::testing::Test {
protected:
    std::string kestrin(const std::string& rest) const { return home.path() + "/.local/share/Kestrin/" + rest; }
    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};

// A fake ffmpeg that records its arguments and writes its output file (the conversion's MP3; the
// length measurement's decode, which writes none, comes before it).
std::string recording_ffmpeg(const std::string& args_file) {
    // The loop leaves the last argument, the output path, in `last`. Each run overwrites the
    // record, so after a conversion it holds the arguments of the final ffmpeg call. The path of
    // the record is not quoted in the script and must therefore contain no spaces.
    return "printf '%s\\n' \"$@\" > " + args_file + "; for a; do last=$a; done; case \"$last\" in *.mp3) echo mp3 > \"$last\";; esac";
}
}  // namespace

TEST_F(ConvertTest, FadedMonoMp3WithTheSourceFacts) {
    auto r = h.invoke("convert_trm_to_mp3", {{"filePath", fixture("four_voices.trm")}});
    ASSERT_TRUE(r) << r.error();
    std::string out = (*r)["file_path"];
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(tmp.path()) / "tavik_outputs");
    EXPECT_TRUE(fs::path(out).filename().string().starts_with("four_voices_"));
    EXPECT_EQ((*r)["file_size"], fs::file_size(out));
    EXPECT_EQ(channels_of(out), 1) << "mono output";
    EXPECT_NEAR(duration_of(out), 8.0, 0.1);
    const json& m = (*r)["metadata"];
    EXPECT_EQ(m["channels"], 4) << "the source's count, not the output's";
    EXPECT_EQ(m["codec"], "aac");
    EXPECT_EQ(m["duration"], 8.0);
    EXPECT_EQ(m["sample_rate"], 44100);
    EXPECT_EQ(m["original_file_size"], fs::file_size(fixture("four_voices.trm"))) << "ffprobe's size of the source";

    // The second command, given a transcript id, must write to that transcript's own folder under
    // the home directory instead of the shared output folder.
    auto m4a = h.invoke("convert_m4a_to_mp3", {{"filePath", fixture("speech.m4a")}, {"transcriptId", "t-9"}});
    ASSERT_TRUE(m4a) << m4a.error();
    EXPECT_EQ(fs::path((*m4a)["file_path"].get<std::string>()).parent_path(), kestrin("t-9/converted"));
}

TEST_F(ConvertTest, FadeInAndOutOfATone) {
    // A steady tone: both ends must come out quieter than the middle.
    std::string tone = tmp.path() + "/tone.wav";
    ASSERT_TRUE(jobs::ffmpeg_command({"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", tone}).status());
    auto r = h.invoke("convert_trm_to_mp3", {{"filePath", tone}});
    ASSERT_TRUE(r) << r.error();
    std::string out = (*r)["file_path"];
    // Measures the mean volume of one stretch of the output. The null muxer discards the audio,
    // and volumedetect reports on stderr, so that is the stream parsed.
    auto level = [&](double from, double length) {
        auto run = jobs::ffmpeg_command({"-hide_banner", "-ss", std::to_string(from), "-t", std::to_string(length), "-i",
                                         out, "-af", "volumedetect", "-f", "null", "-"})
                       .output();
        return jobs::parse_volumedetect_value(run->stderr_bytes, "mean_volume");
    };
    // Volumes are in decibels, so 6 less is about half the amplitude. For this 3 s tone the
    // fade-out runs from 2.7 to 2.95, and the window from 2.8 to 2.95 covers its later part; the
    // first window lies inside the 0.25 s fade-in.
    double middle = level(1.0, 0.5);
    EXPECT_LT(level(0.0, 0.1), middle - 6) << "faded in";
    EXPECT_LT(level(2.8, 0.15), middle - 6) << "faded out";
}

TEST_F(ConvertTest, FadeFilterFollowsTheProbedDuration) {
    struct Case { const char* duration; std::string filter; };
    // The fade-out starts 0.3 s before the end: 60 gives 59.7, and 10.1 gives 9.799999999999999 in
    // double arithmetic. For 0.6 the start would be 0.3, still past the fade-in's end at 0.25, yet
    // no fade-out is expected, so the length limit is not simply where the two fades would
    // overlap.
    const Case cases[] = {
        {"60", "afade=t=in:st=0:d=0.25,afade=t=out:st=59.7:d=0.25"},                  // shortest decimal
        {"10.1", "afade=t=in:st=0:d=0.25,afade=t=out:st=9.799999999999999:d=0.25"},   // exactly as the double reads
        {"0.6", "afade=t=in:st=0:d=0.25"},                                            // too short: fade in only
        {"N/A", "afade=t=in:st=0:d=0.25"},                                            // unknown length: fade in only
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffprobe", std::string("echo '{\"format\": {\"duration\": \"") + c.duration + "\"}}'");
        fake.add("ffmpeg", recording_ffmpeg(tmp.path() + "/args"));
        auto r = h.invoke("convert_trm_to_mp3", {{"filePath", "/in/rec.trm"}});
        ASSERT_TRUE(r) << r.error();
        const std::string args = testing_support::read_file(tmp.path() + "/args");
        // Compares the complete argument list, one per line and in order. The output path is not
        // known beforehand, so it is taken from the record itself and is not checked here.
        EXPECT_EQ(args, "-y\n-i\n/in/rec.trm\n-af\n" + c.filter + "\n-ar\n44100\n-ac\n1\n-c:a\nlibmp3lame\n-q:a\n2\n" +
                            last_argument(args) + "\n");
    }
}

TEST_F(ConvertTest, ProbeFactsAndDefaults) {
    struct Case { std::string probe; json metadata; };
    const json defaults = {{"channels", 1}, {"codec", "unknown"}, {"duration", 0}, {"original_file_size", 0}, {"sample_rate", 44100}};
    // Fields fall back one by one: a bad sample rate does not discard a good codec. Sample rate,
    // size and duration are accepted as strings, while the channel count must be a JSON integer,
    // so both 2.0 and "2" give the default 1.
    const Case cases[] = {
        {"exit 1", defaults},                                                      // ffprobe fails: defaults
        {"echo 'not json'", defaults},                                             // unreadable: defaults
        {"echo '{\"streams\": [{\"sample_rate\": \"abc\", \"channels\": 2.0, \"codec_name\": \"mp3\"}]}'",
         {{"channels", 1}, {"codec", "mp3"}, {"duration", 0}, {"original_file_size", 0}, {"sample_rate", 44100}}},  // bad rate, float count
        {"echo '{\"streams\": [{\"channels\": \"2\"}], \"format\": {\"size\": \"1234\", \"duration\": \"2.5\"}}'",
         {{"channels", 1}, {"codec", "unknown"}, {"duration", 2.5}, {"original_file_size", 1234}, {"sample_rate", 44100}}},  // string count
        {"echo '{\"streams\": [{\"sample_rate\": \"48000\", \"channels\": 2}]}'",
         {{"channels", 2}, {"codec", "unknown"}, {"duration", 0}, {"original_file_size", 0}, {"sample_rate", 48000}}},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffprobe", c.probe);
        fake.add("ffmpeg", recording_ffmpeg(tmp.path() + "/args"));
        auto r = h.invoke("convert_trm_to_mp3", {{"filePath", "/in/x.m4a"}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["metadata"], c.metadata) << c.probe;
        // The fake writes "mp3" and a newline, 4 bytes, whatever size the probe reported.
        EXPECT_EQ((*r)["file_size"], 4) << "from the file system";
    }
}

TEST_F(ConvertTest, NamesAreNeverShared) {
    FakePrograms fake;
    fake.add("ffmpeg", recording_ffmpeg(tmp.path() + "/args"));
    struct Case { json args; std::string folder; std::string stem; };
    // The fallback stem depends on the request: "output_" without a transcript id, "final_" with
    // one. The byte 0xff cannot occur in valid UTF-8.
    const Case cases[] = {
        {{{"filePath", "/in/a.trm"}}, tmp.path() + "/tavik_outputs", "a_"},                             // stem of the input
        {{{"filePath", "/in/.."}}, tmp.path() + "/tavik_outputs", "output_"},                           // no usable stem
        {{{"filePath", "/in/.."}, {"transcriptId", "t"}}, kestrin("t/converted"), "final_"},            // ... with a transcript
        {{{"filePath", "/in/x\xff.trm"}, {"transcriptId", "t"}}, kestrin("t/converted"), "final_"},     // stem not UTF-8
    };
    for (const auto& c : cases) {
        auto r = h.invoke("convert_trm_to_mp3", c.args);
        ASSERT_TRUE(r) << r.error();
        fs::path out = (*r)["file_path"].get<std::string>();
        EXPECT_EQ(out.parent_path(), c.folder);
        EXPECT_TRUE(out.filename().string().starts_with(c.stem)) << out;
    }
    // Two recordings of the same stem within one second: the second gets a free name of its own.
    auto first = h.invoke("convert_trm_to_mp3", {{"filePath", "/day1/hearing.trm"}});
    auto second = h.invoke("convert_trm_to_mp3", {{"filePath", "/day2/hearing.trm"}});
    ASSERT_TRUE(first && second);
    EXPECT_NE((*first)["file_path"], (*second)["file_path"]);
}

// ffmpeg writes under a hidden name; the output's own name appears only once it is complete.
TEST_F(ConvertTest, TheOutputNameAppearsWhenComplete) {
    FakePrograms fake;
    const std::string seen = tmp.path() + "/seen";
    // The first line of the record is the path ffmpeg was told to write; the folder listing
    // follows. Plain `ls` omits dot files, so the hidden name shows up only through that first
    // line.
    fake.add("ffmpeg", "for a; do last=$a; done; echo \"$last\" > '" + seen + "'; ls '" + tmp.path() + "/tavik_outputs' >> '" +
                           seen + "'; echo mp3 > \"$last\"");
    auto r = h.invoke("convert_trm_to_mp3", {{"filePath", "/in/hearing.trm"}});
    ASSERT_TRUE(r) << r.error();
    const std::string out = (*r)["file_path"];
    const std::string written = testing_support::read_file(seen);
    // Searches the path line as well as the listing, so a hidden name that merely put a dot before
    // the final name would fail too.
    EXPECT_EQ(written.find(fs::path(out).filename().string()), std::string::npos) << "not there while ffmpeg ran: " << written;
    EXPECT_TRUE(fs::path(written.substr(0, written.find('\n'))).filename().string().starts_with(".hearing_")) << written;
    EXPECT_EQ(testing_support::read_file(out), "mp3\n");
    EXPECT_EQ(folder_listing(tmp.path() + "/tavik_outputs"), std::vector<std::string>{fs::path(out).filename().string()});
}

TEST_F(ConvertTest, Failures) {
    struct Case { std::string ffmpeg; json args; std::string error; };
    // `kill -9 $$` makes the script kill itself, which leaves no exit code, hence None. In the
    // last case ffmpeg would succeed, so the error has to come from the id check.
    const Case cases[] = {
        // encode failed after writing part of its output
        {"for a; do last=$a; done; echo half > \"$last\"; exit 1", {{"filePath", "/in/a.trm"}}, "ffmpeg exited with code: Some(1)"},
        {"for a; do last=$a; done; echo half > \"$last\"; kill -9 $$", {{"filePath", "/in/a.trm"}},
         "ffmpeg exited with code: None"},                                                  // ended by a signal
        {"exit 0", {{"filePath", "/in/a.trm"}, {"transcriptId", "../x"}}, "Invalid transcript id: \"../x\""},  // id is one component
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffmpeg", c.ffmpeg);
        auto r = h.invoke("convert_trm_to_mp3", c.args);
        ASSERT_FALSE(r) << c.ffmpeg;
        EXPECT_EQ(r.error(), c.error);
        // The cases share one temporary directory, so a partial file left by one case would also
        // show up in those after it.
        EXPECT_EQ(folder_listing(tmp.path() + "/tavik_outputs"), std::vector<std::string>{}) << "nothing left: " << c.error;
    }
    // No fake is added, so neither program can be found. The error names ffmpeg because a failed
    // probe only leads to default facts.
    FakePrograms none(FakePrograms::Path::Only);
    EXPECT_EQ(h.invoke("convert_trm_to_mp3", {{"filePath", "/in/a.trm"}}).error(),
              "Failed to execute ffmpeg: No such file or directory (os error 2)") << "a missing ffprobe is no failure";
}
