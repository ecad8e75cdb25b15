/*
 * Runs the ffmpeg gate and the ffprobe helpers against shell scripts that stand in for the
 * programs, and against real media fixtures. The gate tests check that at most two ffmpeg children
 * run together, that probes pass by the gate, and that permits come back after success, a failing
 * exit or a failed start. The ffprobe tests feed chosen output and exit states to the two probe
 * functions and compare the value or error text. The scripts signal each other through files in
 * temporary directories.
 */
#include <gtest/gtest.h>

#include <future>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/ffprobe.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using namespace jobs;
using testing_support::FakePrograms;
using testing_support::fixture;
using testing_support::read_file;

TEST(FfmpegGate, NeverMoreThanTwoChildrenAtOnce) {
    FakePrograms fake;
    testing_support::TempDir runs;
    // Each child marks itself present, records how many are present, and leaves.
    fake.add("ffmpeg", "d=" + runs.path() + "; touch $d/run.$$; ls $d | grep -c '^run' >> $d/counts; sleep 0.1; rm $d/run.$$");
    FfmpegGate gate;
    std::vector<std::future<Result<platform::ExitStatus>>> done;
    // Six threads compete for two permits, so four of the calls have to wait for an earlier child
    // to leave.
    for (int i = 0; i < 6; ++i)
        done.push_back(std::async(std::launch::async, [&] { return gate.status(ffmpeg_command({"-i", "x"})); }));
    for (auto& f : done) {
        auto st = f.get();
        ASSERT_TRUE(st) << st.error();
        EXPECT_TRUE(st->success());
    }
    std::string counts = read_file(runs.path() + "/counts");
    // Each child appends one line, so six line breaks show that the waiting calls ran too and were
    // not dropped.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), '\n'), 6);
    // A third child present at the same time would have counted three run files and written a 3.
    // The counts file itself is left out, because grep matches only names that begin with run.
    for (char c : counts) EXPECT_TRUE(c == '\n' || c == '1' || c == '2') << counts;
    EXPECT_EQ(gate.free_permits(), 2u);
}

TEST(FfmpegGate, ProbesAreNotGated) {
    FakePrograms fake;
    testing_support::TempDir d;
    // ffmpeg blocks until the probe has run: with probes gated this would never end.
    fake.add("ffmpeg", "while [ ! -e " + d.path() + "/probed ]; do sleep 0.02; done");
    // Creating the file is what lets the blocked ffmpeg scripts leave their loop; the echo is the
    // duration the probe then reads.
    fake.add("ffprobe", "touch " + d.path() + "/probed; echo 2.5");
    FfmpegGate gate;
    // Two blocked calls are enough to use up both permits.
    auto a = std::async(std::launch::async, [&] { return gate.status(ffmpeg_command()); });
    auto b = std::async(std::launch::async, [&] { return gate.status(ffmpeg_command()); });
    auto seconds = probe_audio_duration_sec("x.wav");
    ASSERT_TRUE(seconds) << seconds.error();
    EXPECT_EQ(*seconds, 2.5);
    // Neither call can return before the probe has made its file, so getting both results also
    // shows the probe ran.
    EXPECT_TRUE(a.get() && b.get());
}

TEST(FfmpegGate, RunResults) {
    FakePrograms fake;
    fake.add("ffmpeg", "echo out; echo 'bad input' >&2; exit 1");
    FfmpegGate gate;
    // A child that started and ended with a failure still gives a successful Result. Only a child
    // that could not be run gives an error, as in MissingFfmpeg.
    auto out = gate.output(ffmpeg_command({"-y"}));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->status.code, 1) << "a failure status is the caller's to judge";
    EXPECT_EQ(out->stdout_bytes, "out\n");
    EXPECT_EQ(out->stderr_bytes, "bad input\n");
    EXPECT_EQ(gate.free_permits(), 2u);
}

TEST(FfmpegGate, MissingFfmpeg) {
    // No script is added, so looking up the program fails for both ways of running it.
    FakePrograms empty(FakePrograms::Path::Only);
    FfmpegGate gate;
    auto out = gate.output(ffmpeg_command());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "Failed to execute ffmpeg: No such file or directory (os error 2)");
    auto st = gate.status(ffmpeg_command());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Failed to execute ffmpeg: No such file or directory (os error 2)");
    EXPECT_EQ(gate.free_permits(), 2u) << "no permit stays taken";
}

// No fake programs are set up here, so this test needs a working ffprobe on the machine.
TEST(Ffprobe, RealFixtures) {
    auto four = ffprobe_audio(fixture("four_voices.trm"));
    ASSERT_TRUE(four) << four.error();
    EXPECT_EQ((*four)["streams"][0]["channels"], 4);
    EXPECT_EQ((*four)["streams"][0]["codec_type"], "audio");
    // ffprobe writes the duration as a JSON string, so a reader has to convert it before
    // calculating with it.
    EXPECT_TRUE((*four)["format"]["duration"].is_string());
    EXPECT_FALSE((*four)["streams"][0].contains("codec_name")) << "only the requested entries";

    auto video = ffprobe_audio(fixture("video_only.mp4"));
    ASSERT_TRUE(video) << video.error();
    // A file without an audio stream is not an error of the query; the caller has to look through
    // the streams.
    for (auto& s : (*video)["streams"]) EXPECT_NE(s["codec_type"], "audio");

    auto junk = ffprobe_audio(fixture("junk.trm"));
    ASSERT_FALSE(junk);
    // Searched for rather than compared whole, since the message may carry other text around this
    // phrase.
    EXPECT_NE(junk.error().find("Invalid data found when processing input"), std::string::npos) << junk.error();

    auto seconds = probe_audio_duration_sec(fixture("speech.wav"));
    ASSERT_TRUE(seconds) << seconds.error();
    // Accepts 2.95 to 3.05 seconds.
    EXPECT_NEAR(*seconds, 3.0, 0.05);
}

TEST(Ffprobe, CommandAnswersTheDocument) {
    testing_support::Harness h;
    auto r = h.invoke("ffprobe_audio", {{"filePath", fixture("four_voices.trm")}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["streams"][0]["channels"], 4);
}

TEST(Ffprobe, DurationReadings) {
    // Holding the answer as a Result lets one table mix durations and errors, and one comparison
    // covers both.
    struct Case { const char* script; Result<double> answer; };
    const Case cases[] = {
        {"printf ' 12.5 \\n'", 12.5},                                                    // blanks and line break trimmed
        {"echo N/A", fail("ffprobe returned invalid duration for a.wav")},               // no number
        {"echo 0", fail("ffprobe returned invalid duration for a.wav")},                 // not above 0
        {"echo -3", fail("ffprobe returned invalid duration for a.wav")},                // negative
        {"printf ' a.wav: No such file \\n' >&2; exit 1", fail(" a.wav: No such file \n")},  // stderr as printed
        {"printf 'bad \\377' >&2; exit 1", fail("bad \xEF\xBF\xBD")},                     // invalid UTF-8 replaced
    };
    for (const auto& c : cases) {
        // Made anew for each case, so no script is left over from the case before.
        FakePrograms fake;
        fake.add("ffprobe", c.script);
        EXPECT_EQ(probe_audio_duration_sec("a.wav"), c.answer) << c.script;
    }
}

TEST(Ffprobe, AudioQueryFailures) {
    // The error is only the expected beginning of the message, because the JSON parser adds its
    // own words after the prefix.
    struct Case { const char* script; std::string error; };
    // The cut-off case prints 80,000,000 bytes, which is above 64 MiB (67,108,864 bytes). In the
    // address cases only the last address inside a bracket goes: "[in @ 0x1f @ 0x2a]" becomes "[in
    // @ 0x1f]", while "[a @ 0x]" has no digits after 0x and stays.
    const Case cases[] = {
        {"echo '{\"streams\": []} trailing'", "ffprobe JSON parse error: "},   // not one document
        {"echo 'oops' >&2; exit 1", "oops\n"},                               // stderr as printed
        {"exit 1", "ffprobe ended with exit status: 1 and printed nothing"},  // silent failure
        {"kill -SEGV $$", "ffprobe ended with signal: 11 and printed nothing"},  // a crash, not ""
        {"echo 'half a header' >&2; kill -SEGV $$", "half a header\nffprobe ended with signal: 11"},
        {"printf '[mp3 @ 0x55d0c0ffee00] bad frame\\n' >&2; exit 1", "[mp3] bad frame\n"},  // no per-run address
        {"printf '[a @ 0x] [in @ 0x1f @ 0x2a] end\\n' >&2; exit 1", "[a @ 0x] [in @ 0x1f] end\n"},  // only a whole address
        {"head -c 80000000 /dev/zero", "Failed to run ffprobe: ffprobe printed more than 64 MiB and was cut off"},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffprobe", c.script);
        auto r = ffprobe_audio("a.trm");
        ASSERT_FALSE(r) << c.script;
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
    // With no ffprobe to be found, the two functions report the same system error behind different
    // prefixes.
    FakePrograms none(FakePrograms::Path::Only);
    EXPECT_EQ(ffprobe_audio("a.trm").error(), "Failed to run ffprobe: No such file or directory (os error 2)");
    EXPECT_EQ(probe_audio_duration_sec("a.trm").error(), "ffprobe duration failed: No such file or directory (os error 2)");
}
