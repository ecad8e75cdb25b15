/*
 * Joins TRM recordings through the app's concatenate_trm_files command and asks
 * check_trm_concat_compatible whether recordings match. A join returns a single input as it is,
 * copies the streams of matching inputs, or decodes everything into a four-channel FLAC when
 * copying is ruled out, fails or gives a bad result. Tests steer that choice with shell scripts
 * that stand in for ffmpeg, failing or shortening the copy and passing other runs to the real
 * program. Results are judged by measuring the output's duration, channels and levels, and by
 * checking that no concat list is left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

#include "audio/tests/audio_checks.hpp"
#include "audio/trm_concat.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace audio_testing;
using platform::json;
using testing_support::fixture;
using testing_support::FakePrograms;

namespace {
// Fails the stream copy and hands every other run to the real ffmpeg.
constexpr const char* kCopyFails = "case \"$*\" in *\"-c copy\"*) exit 1;; esac; exec /usr/bin/ffmpeg \"$@\"";

// The temporary home and folder are declared before the harness, so they are in place when the app
// is built and are removed after it.
class TrmConcatTest : public ::testing::Test {
protected:
    // Concat lists left in the temporary folder.
    int lists_left() const {
        int n = 0;
        // Each match adds 1, as the bool converts to an integer. Only the top level is scanned, so
        // results inside tavik_outputs are not counted.
        for (auto& e : fs::directory_iterator(tmp.path())) n += e.path().filename().string().starts_with("tavik_trm_concat_");
        return n;
    }
    // Path inside the app's data folder under the temporary home, where a transcript's joined
    // files are expected.
    std::string kestrin(const std::string& rest) const { return home.path() + "/.local/share/Kestrin/" + rest; }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

// The plain path with the real ffmpeg and no transcript: the result lands in the shared
// tavik_outputs folder and keeps the .trm extension. The inputs last about 8 and 6 seconds, which
// gives the expected 14.
TEST_F(TrmConcatTest, StreamCopyJoinsTwoFourChannelFiles) {
    auto r = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["concatMode"], "stream_copy");
    EXPECT_EQ((*r)["inputCount"], 2);
    std::string out = (*r)["file_path"];
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(tmp.path()) / "tavik_outputs");
    EXPECT_TRUE(fs::path(out).filename().string().starts_with("tavik_trm_merged_"));
    EXPECT_EQ(fs::path(out).extension(), ".trm");
    EXPECT_EQ((*r)["file_size"], fs::file_size(out));
    EXPECT_EQ(channels_of(out), 4);
    EXPECT_NEAR(duration_of(out), 14.0, 0.1);
    EXPECT_EQ(lists_left(), 0);
    EXPECT_EQ(fs::directory_iterator(tmp.path() + "/tavik_outputs")->path(), out) << "one result file, nothing else";
}

// The transcript id decides the folder only when there is something to join. With "t-1" the result
// goes to that transcript's folder, with an id of blanks to the temporary one, and a single input
// stays where it is whatever the id says.
TEST_F(TrmConcatTest, OutputFolderAndPassthrough) {
    struct Case { json args; std::string folder; const char* mode; };
    const Case cases[] = {
        {{{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}, {"transcriptId", "t-1"}},
         kestrin("t-1/joined"), "stream_copy"},                                    // the transcript's "joined" folder
        {{{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}, {"transcriptId", "  \t"}},
         tmp.path() + "/tavik_outputs", "stream_copy"},                            // blanks only: no transcript
        {{{"filePaths", {fixture("four_voices.trm")}}, {"transcriptId", "t-2"}},
         fs::path(fixture("four_voices.trm")).parent_path().string(), "passthrough"},  // one input is itself
    };
    for (const auto& c : cases) {
        auto r = h.invoke("concatenate_trm_files", c.args);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["concatMode"], c.mode);
        EXPECT_EQ(fs::path((*r)["file_path"].get<std::string>()).parent_path(), c.folder);
    }
    EXPECT_FALSE(fs::exists(kestrin("t-2"))) << "a single input looks at no transcript";
    auto single = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices.trm")}}});
    // Comparing the whole reply shows that a passthrough has no inputCount, unlike a real join.
    EXPECT_EQ(*single, (json{{"file_path", fixture("four_voices.trm")},
                             {"file_size", fs::file_size(fixture("four_voices.trm"))},
                             {"concatMode", "passthrough"}}));
    // Inside a transcript's folder the file name starts with "merged_", without the "tavik_trm_"
    // that marks results in the temporary folder.
    auto with_id = h.invoke("concatenate_trm_files", cases[0].args);
    std::string name = fs::path((*with_id)["file_path"].get<std::string>()).filename();
    EXPECT_TRUE(name.starts_with("merged_") && name.ends_with(".trm")) << name;
}

// Guards against a decode that mixes or reorders channels. The quiet recording comes first, so any
// speech that moved would show up on a channel that should be silent there.
TEST_F(TrmConcatTest, FallbackKeepsEachChannelsSpeechOnItsChannel) {
    FakePrograms fake;
    fake.add("ffmpeg", kCopyFails);
    auto r = h.invoke("concatenate_trm_files",
                      {{"filePaths", {fixture("one_voice_ch2.trm"), fixture("four_voices.trm")}}, {"transcriptId", "t"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["concatMode"], "filter_concat");
    std::string out = (*r)["file_path"];
    EXPECT_EQ(fs::path(out).parent_path(), kestrin("t/joined"));
    EXPECT_EQ(fs::path(out).extension(), ".flac");
    EXPECT_EQ(channels_of(out), 4);
    EXPECT_NEAR(duration_of(out), 16.0, 0.1);
    // The first recording speaks on its centre channel (index 2) only: so must the join.
    for (int ch = 0; ch < 4; ++ch) {
        // The 8.0 keeps the measurement to the first recording: the join lasts 16 seconds and
        // four_voices.trm, which has speech on other channels, fills the last 8. The wide gap
        // between the limits of -40 and -70 dB keeps speech and silence clearly apart.
        double db = channel_mean_db(out, ch, 8.0);
        if (ch == 2) {
            EXPECT_GT(db, -40.0) << "speech stays on channel 2";
        } else {
            EXPECT_LT(db, -70.0) << "no speech moved onto channel " << ch;
        }
    }
    // The failed copy would have had the same name with .trm, so swapping the extension finds it
    // if it was left behind.
    EXPECT_FALSE(fs::exists(fs::path(out).replace_extension(".trm"))) << "the failed copy's output is removed";
    EXPECT_EQ(lists_left(), 0);
}

TEST_F(TrmConcatTest, CopyThatWritesNothingFallsBack) {
    FakePrograms fake;
    // The copy reports success without creating a file, so the exit code alone must not be enough
    // for the join to accept it.
    fake.add("ffmpeg", "case \"$*\" in *\"-c copy\"*) exit 0;; esac; exec /usr/bin/ffmpeg \"$@\"");
    auto r = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices_b.trm"), fixture("four_voices.trm")}}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["concatMode"], "filter_concat");
}

TEST_F(TrmConcatTest, FallbackArgumentsAndFailure) {
    FakePrograms fake;
    // Records its arguments, fails the copy, and fails the decode with a long message.
    fake.add("ffmpeg", "printf '%s\\n' \"$@\" > " + tmp.path() + "/args; case \"$*\" in *\"-c copy\"*) exit 1;; esac; "
                       "head -c 2000 /dev/zero | tr '\\0' e >&2; exit 1");
    // Three inputs of different kinds, so that the filter graph below shows both treatments: plain
    // conversion, and relabelling for the .trm input.
    std::vector<std::string> inputs = {fixture("stereo.wav"), fixture("speech.wav"), fixture("four_voices.trm")};
    auto r = h.invoke("concatenate_trm_files", {{"filePaths", inputs}});
    ASSERT_FALSE(r);
    // The fake prints 2000 characters and the error keeps 800 of them, so a long ffmpeg message
    // cannot flood the reply.
    EXPECT_EQ(r.error(), "ffmpeg TRM filter concat exited with code: Some(1). " + std::string(800, 'e'));
    // The fake opens this file with ">", so each run overwrites the last one and what remains are
    // the arguments of the final run, one per line.
    std::string args = testing_support::read_file(tmp.path() + "/args");
    // The four-channel input is relabelled channel by channel; the others only converted.
    EXPECT_NE(args.find("\n-filter_complex\n"
                        "[0:a]aformat=sample_rates=44100:channel_layouts=quad[a0];"
                        "[1:a]aformat=sample_rates=44100:channel_layouts=quad[a1];"
                        "[2:a]channelmap=map=0|1|2|3:channel_layout=quad,aformat=sample_rates=44100:channel_layouts=quad[a2];"
                        "[a0][a1][a2]concat=n=3:v=0:a=1[joined]\n-map\n[joined]\n-c:a\nflac\n-compression_level\n8\n"),
              std::string::npos) << args;
    // The order of the -i arguments matters: [0:a], [1:a] and [2:a] in the graph refer to inputs
    // by position, so another order would join the recordings in the wrong sequence.
    EXPECT_TRUE(args.starts_with("-hide_banner\n-loglevel\nwarning\n-y\n-xerror\n-i\n" + inputs[0] + "\n-i\n" + inputs[1]));
}

// Neither path in the line-break case exists, yet the error is about the line break, so that check
// comes before the inputs are read. The message shows the break as a backslash and an n, which
// keeps it on one line.
TEST_F(TrmConcatTest, RefusalsAndMissingFfmpeg) {
    struct Case { json paths; std::string error; };
    const Case cases[] = {
        {json::array(), "No TRM files provided"},                                              // nothing to join
        {{"/no/such.trm"}, "Failed to stat file: No such file or directory (os error 2)"},     // single input unreadable
        {{"/a\n.trm", "/b.trm"}, "Cannot join a file whose path holds a line break: /a\\n.trm"},  // list cannot hold it
    };
    for (const auto& c : cases) {
        auto r = h.invoke("concatenate_trm_files", {{"filePaths", c.paths}});
        ASSERT_FALSE(r) << c.paths.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    // The search path now holds only the fakes. ffprobe is passed through by its absolute path so
    // that probing still works and the failure is ffmpeg's own start.
    FakePrograms none(FakePrograms::Path::Only);
    none.add("ffprobe", "exec /usr/bin/ffprobe \"$@\"");
    auto r = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}});
    EXPECT_EQ(r.error(), "Failed to execute ffmpeg: No such file or directory (os error 2)");
}

// Four joins of the same inputs run at once on one app, so names built from the inputs or a coarse
// clock alone would collide. If an assertion ends the test early, the futures from std::async
// still wait for their threads, so no join outlives the harness.
TEST_F(TrmConcatTest, ConcurrentJoinsNeverShareAFile) {
    std::vector<std::future<Result<json>>> joins;
    for (int i = 0; i < 4; ++i)
        joins.push_back(std::async(std::launch::async, [&] {
            return h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices_b.trm"), fixture("four_voices_b.trm")}}});
        }));
    std::set<std::string> outputs;
    for (auto& j : joins) {
        auto r = j.get();
        ASSERT_TRUE(r) << r.error();
        outputs.insert((*r)["file_path"].get<std::string>());
        // The 6-second recording is joined with itself, so 12 seconds shows that no other join cut
        // or overwrote this result.
        EXPECT_NEAR(duration_of((*r)["file_path"]), 12.0, 0.1);
    }
    // The set drops repeated paths, so a size of 4 means every join got its own file.
    EXPECT_EQ(outputs.size(), 4u);
}

// The check compares codec, channel count and sample rate, and a lone path is accepted without
// being opened, even one that does not exist. A compatible reply does not promise a stream copy:
// two_channel.trm counts as 4 channels here, but joining it with four_voices.trm decodes.
TEST_F(TrmConcatTest, Compatibility) {
    struct Case { std::vector<std::string> paths; json reply; };
    const auto four = json{{"channels", 4}, {"codec_name", "aac"}, {"sample_rate", "44100"}};
    const auto four_48k = json{{"channels", 4}, {"codec_name", "aac"}, {"sample_rate", "48000"}};
    const auto two = json{{"channels", 2}, {"codec_name", "pcm_s16le"}, {"sample_rate", "44100"}};
    const Case cases[] = {
        {{fixture("four_voices.trm")}, {{"compatible", true}, {"reason", "single_file"}, {"signatures", json::array()}}},  // no probe
        {{fixture("four_voices.trm"), fixture("four_voices_b.trm")},
         {{"compatible", true}, {"reason", "matching_codec_channels_sample_rate"}, {"signatures", {four, four}}}},
        {{fixture("four_voices.trm"), fixture("two_channel.trm")},
         {{"compatible", true}, {"reason", "matching_codec_channels_sample_rate"}, {"signatures", {four, four}}}},  // a .trm counts as 4
        {{fixture("four_voices.trm"), fixture("four_voices_48k.trm")},
         {{"compatible", false}, {"reason", "mismatched_audio_streams"}, {"signatures", {four, four_48k}}}},  // 44.1 and 48 kHz
        {{fixture("four_voices.trm"), fixture("stereo.wav")},
         {{"compatible", false}, {"reason", "mismatched_audio_streams"}, {"signatures", {four, two}}}},
        {{"/no/such.trm"}, {{"compatible", true}, {"reason", "single_file"}, {"signatures", json::array()}}},  // one: unprobed
    };
    for (const auto& c : cases) {
        auto r = h.invoke("check_trm_concat_compatible", {{"filePaths", c.paths}});
        ASSERT_TRUE(r) << r.error();
        // The whole reply is compared, so the signatures must also come in the order of the
        // inputs, with the sample rate as text.
        EXPECT_EQ(*r, c.reply) << c.paths[0];
    }
    // The video-only file stands before the junk one, so the error names it and the junk file's
    // own error never appears.
    auto video = h.invoke("check_trm_concat_compatible",
                          {{"filePaths", {fixture("four_voices.trm"), fixture("video_only.mp4"), fixture("junk.trm")}}});
    EXPECT_EQ(video.error(), "No audio stream in TRM: " + fixture("video_only.mp4")) << "stops at the first such file";
    auto junk = h.invoke("check_trm_concat_compatible", {{"filePaths", {fixture("four_voices.trm"), fixture("junk.trm")}}});
    EXPECT_NE(junk.error().find("Invalid data found"), std::string::npos) << junk.error();
    EXPECT_EQ(h.invoke("check_trm_concat_compatible", {{"filePaths", json::array()}}).error(), "No TRM files provided");
}

// Every join of two TRM recordings: the reply, which ffmpeg runs took place, and that the sources
// are untouched.
TEST_F(TrmConcatTest, JoinsOnlyWhatHoldsEveryInput) {
    // A null error marks a case that must succeed, while a null mode goes with one that must fail.
    // The flags copied and decoded tell which kinds of ffmpeg run must appear in the log; both are
    // true when a copy was made, rejected and replaced by a decode.
    struct Case { const char* second; const char* mode; double seconds; const char* error; bool copied, decoded; const char* proves; };
    const Case cases[] = {
        {"four_voices_b.trm", "stream_copy", 14.0, nullptr, true, false, "one format: copied"},
        {"four_voices_48k.trm", "filter_concat", 14.0, nullptr, false, true, "44.1 with 48 kHz: decoded, never copied"},
        {"two_channel.trm", "filter_concat", 16.0, nullptr, false, true, "four with two real channels: decoded"},
        {"adts.trm", "filter_concat", 16.0, nullptr, true, true,
         "a raw ADTS part copied after an MP4 one gets timestamps of hours: the copy is judged and decoded instead"},
        {"missing.trm", nullptr, 0, "Cannot read join input: ", false, false, "a missing later input fails before any run"},
        {"junk.trm", nullptr, 0, "Cannot read join input: ", false, false, "a junk later input fails before any run"},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        // Runs are appended with ">>", since one join may start ffmpeg more than once and both
        // runs have to be seen.
        fake.add("ffmpeg", "printf '%s\\n' \"$*\" >> " + tmp.path() + "/runs; exec /usr/bin/ffmpeg \"$@\"");
        // The log lies in the folder shared by all cases, so runs of the previous case would
        // otherwise be counted for this one.
        fs::remove(tmp.path() + "/runs");
        // A fixture that does not exist is replaced by a path in the temporary folder, which is
        // how missing.trm becomes an absent input.
        std::string second = fs::exists(fixture(c.second)) ? fixture(c.second) : tmp.path() + "/" + c.second;
        std::vector<std::string> inputs = {fixture("four_voices.trm"), second};
        auto r = h.invoke("concatenate_trm_files", {{"filePaths", inputs}});
        if (c.error) {
            ASSERT_FALSE(r) << c.proves;
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error() << " — " << c.proves;
        } else {
            ASSERT_TRUE(r) << r.error() << " — " << c.proves;
            EXPECT_EQ((*r)["concatMode"], c.mode) << c.proves;
            // four_voices.trm gives 8 seconds and the second file the rest: 8 + 6 = 14 for the 48
            // kHz recording, 8 + 8 = 16 for the two-channel one.
            EXPECT_NEAR(duration_of((*r)["file_path"]), c.seconds, 0.15) << c.proves;
            EXPECT_EQ(channels_of((*r)["file_path"]), 4) << c.proves;
        }
        // No log means ffmpeg was never started. The empty text then matches neither flag, as
        // expected for inputs refused before any run.
        std::string runs = fs::exists(tmp.path() + "/runs") ? testing_support::read_file(tmp.path() + "/runs") : "";
        EXPECT_EQ(runs.find("-c copy") != std::string::npos, c.copied) << c.proves;
        EXPECT_EQ(runs.find("-filter_complex") != std::string::npos, c.decoded) << c.proves;
        EXPECT_TRUE(fs::exists(inputs[0])) << c.proves;
        EXPECT_EQ(lists_left(), 0) << c.proves;
    }
}

// The script's loop leaves the last argument, the output path, in "last" and writes one second of
// audio there. The result is a valid file with a success code, so only its length, 1 second
// instead of 14, gives it away.
TEST_F(TrmConcatTest, ShortStreamCopyFallsBackAndEverySecondDecodes) {
    FakePrograms fake;
    // The copy exits with success but holds only its first second, as when the demuxer drops inputs.
    fake.add("ffmpeg", "case \"$*\" in *\"-c copy\"*) for a; do last=$a; done; exec /usr/bin/ffmpeg -v error -y -t 1 -i " +
                           fixture("four_voices.trm") + " -c copy -f mp4 \"$last\";; esac; exec /usr/bin/ffmpeg \"$@\"");
    auto r = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices.trm"), fixture("four_voices_b.trm")}}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["concatMode"], "filter_concat");
    // The short copy had the result's name with .trm and must be gone once the decoded file
    // replaces it.
    EXPECT_FALSE(fs::exists(fs::path((*r)["file_path"].get<std::string>()).replace_extension(".trm")));

    // The four- and two-channel join decodes without a single error from start to end.
    auto joined = h.invoke("concatenate_trm_files", {{"filePaths", {fixture("four_voices.trm"), fixture("two_channel.trm")}}});
    ASSERT_TRUE(joined) << joined.error();
    // Decoding to the null output reads the whole file without writing one. With -xerror a
    // decoding error ends the run with a failure, and -v error prints nothing unless something
    // went wrong, so the empty error text is a check of its own.
    auto decode = jobs::ffmpeg_command({"-v", "error", "-xerror", "-i", (*joined)["file_path"], "-f", "null", "-"}).output();
    ASSERT_TRUE(decode);
    EXPECT_TRUE(decode->status.success());
    EXPECT_EQ(decode->stderr_bytes, "");
    EXPECT_NEAR(duration_of((*joined)["file_path"]), 16.0, 0.1);
    // An upper limit on the first channel's mean level over all 16 seconds: loud noise from a
    // broken decode would exceed -10 dB.
    EXPECT_LT(channel_mean_db((*joined)["file_path"], 0, 16.0), -10.0);
}
