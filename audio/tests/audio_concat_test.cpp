/*
 * Joins audio fixtures through the join commands and checks the reply, the way ffmpeg was called
 * and the files left behind. The temporary directory is private to the test, so leftovers can be
 * counted there. Where a test must watch or spoil a run, it installs a shell script under the name
 * ffmpeg; the watching ones record what they need and then exec /usr/bin/ffmpeg, so real audio
 * still comes out. Inputs that a join may delete are copies, which keeps the shared fixtures
 * intact for other tests.
 */
#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
// `tmp` is declared before the harness, so it is set up first and outlives it.
class AudioConcatTest : public ::testing::Test {
protected:
    // Looks only at the top level of the temporary folder, where joins without a transcript put
    // their list. Each match adds 1, as a bool counts as 0 or 1.
    int lists_left() const {
        int n = 0;
        for (auto& e : fs::directory_iterator(tmp.path())) n += e.path().filename().string().starts_with("tavik_concat_");
        return n;
    }
    // A copy of a fixture in the private temporary folder, for tests that delete their inputs.
    std::string copy_of(const std::string& name) {
        std::string to = tmp.path() + "/" + name;
        fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
        return to;
    }
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

// The names hold spaces, an apostrophe and non-ASCII letters, which the list file must carry to
// ffmpeg unharmed. The 9 s are the sum of the three inputs, so a name that was misread and dropped
// would show as a shorter join.
TEST_F(AudioConcatTest, JoinsAwkwardNamesIntoOneMonoMp3) {
    auto r = h.invoke("concatenate_audio_files",
                      {{"filePaths", {fixture("with spaces.mp3"), fixture("it's quoted.mp3"), fixture("Müller ñandú.mp3")}}});
    ASSERT_TRUE(r) << r.error();
    std::string out = (*r)["file_path"];
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(tmp.path()) / "tavik_outputs");
    EXPECT_TRUE(fs::path(out).filename().string().starts_with("tavik_merged_"));
    EXPECT_EQ((*r)["file_size"], fs::file_size(out));
    EXPECT_EQ(channels_of(out), 1);
    EXPECT_NEAR(duration_of(out), 9.0, 0.2);
    EXPECT_EQ(lists_left(), 0) << "the list file is removed";
}

// A join for a transcript becomes its playback: output and list live in its own folder, and the
// temporary folder, which is cleared at every reboot, is never touched.
TEST_F(AudioConcatTest, JoinForATranscriptLiesInItsFolder) {
    testing_support::TempHome home;
    const std::string joined = home.path() + "/.local/share/Kestrin/t-1/joined";
    FakePrograms fake;
    // Notes where the list lies while ffmpeg reads it, then hands the run to the real ffmpeg.
    fake.add("ffmpeg", "for a; do case \"$a\" in *.txt) echo \"$a\" > " + tmp.path() + "/list.where;; esac; done; exec /usr/bin/ffmpeg \"$@\"");
    // Both routes must give the same result. The first replies with the file at once, the second
    // with a job id.
    for (const char* route : {"concatenate_audio_files", "concatenate_audio_files_via_job"}) {
        auto r = h.invoke(route, {{"filePaths", {fixture("speech.mp3"), fixture("with spaces.mp3")}}, {"transcriptId", "t-1"}});
        ASSERT_TRUE(r) << r.error();
        json reply = *r;
        // A string reply is the job id. The finished job's payload has the shape of the direct
        // reply, so the checks below serve both routes.
        if (r->is_string()) {
            auto job = h.invoke("wait_for_job_result", {{"jobId", *r}, {"timeoutMs", 60000}});
            ASSERT_TRUE(job) << job.error();
            EXPECT_EQ((*job)["transcriptId"], "t-1") << "the job belongs to the transcript";
            reply = (*job)["payload"];
        }
        std::string out = reply["file_path"];
        EXPECT_EQ(fs::path(out).parent_path(), joined) << route;
        EXPECT_TRUE(fs::path(out).filename().string().starts_with("merged_")) << out;
        EXPECT_NEAR(duration_of(out), 6.0, 0.2);
        // The recorded path ends in the newline that echo wrote, but parent_path drops the last
        // component and the newline with it.
        EXPECT_EQ(fs::path(testing_support::read_file(tmp.path() + "/list.where")).parent_path(), joined) << "the list too";
        // list.where lies in this folder as well, but it lacks the "tavik_" prefix and is not
        // counted.
        EXPECT_EQ(core_files_in(tmp.path()), std::vector<std::string>{}) << route;
        EXPECT_EQ(folder_listing(joined, "tavik_concat_"), std::vector<std::string>{}) << "the list is removed";
    }
}

// Runs one join that succeeds and one that fails in the same output folder. The first must remove
// its sources, the second must keep them and leave only the first join's file behind.
TEST_F(AudioConcatTest, DeleteSourcesOnlyAfterSuccess) {
    std::vector<std::string> inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_TRUE(r) << r.error();
    for (auto& p : inputs) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists((*r)["file_path"].get<std::string>()));

    // Copied afresh, since the first join has deleted the earlier copies.
    inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    FakePrograms fake;
    // The loop ends with `last` holding the final argument, which is the output. The script leaves
    // junk there and exits with 1, like a run that breaks off midway.
    fake.add("ffmpeg", "for a; do last=$a; done; echo half > \"$last\"; exit 1");
    auto failed = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ffmpeg exited with code: Some(1)");
    for (auto& p : inputs) EXPECT_TRUE(fs::exists(p)) << "kept after a failed join: " << p;
    EXPECT_EQ(lists_left(), 0) << "the list goes once ffmpeg has run";
    // The successful join stays in the folder, so the listing must hold exactly its name; a
    // leftover partial file would be a second entry.
    const std::string first = fs::path((*r)["file_path"].get<std::string>()).filename();
    EXPECT_EQ(folder_listing(tmp.path() + "/tavik_outputs"), std::vector<std::string>{first}) << "the half-written join is removed";
}

// Pins the exact list text and ffmpeg arguments. The list is the eighth argument, after -y -xerror
// -f concat -safe 0 -i, hence "$8" in the script; a new argument before it would shift that
// number. The copy is needed because the list is removed after the run.
TEST_F(AudioConcatTest, ListAndArguments) {
    FakePrograms fake;
    // Keeps a copy of the list and the arguments, then hands the run to the real ffmpeg.
    fake.add("ffmpeg", "printf '%s\\n' \"$@\" > " + tmp.path() + "/args; cp \"$8\" " + tmp.path() +
                           "/list.copy; exec /usr/bin/ffmpeg \"$@\"");
    std::vector<std::string> inputs = {copy_of("with spaces.mp3"), copy_of("it's quoted.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}});
    ASSERT_TRUE(r) << r.error();
    // Inside single quotes an apostrophe has to close the quote, follow as an escaped one and open
    // the quote again: it's becomes it'\''s.
    EXPECT_EQ(testing_support::read_file(tmp.path() + "/list.copy"),
              "file '" + tmp.path() + "/with spaces.mp3'\nfile '" + tmp.path() + "/it'\\''s quoted.mp3'\n");
    std::string args = testing_support::read_file(tmp.path() + "/args");
    std::string out = (*r)["file_path"];
    // The list file and the output share this id. With an id of 36 characters the stem has 13 + 36
    // = 49 bytes, one more than the partial name keeps, which is why the check below cuts it to
    // 48.
    std::string uuid = fs::path(out).stem().string().substr(std::string("tavik_merged_").size());
    // ffmpeg writes beside the output under a hidden name, moved onto the output once checked.
    const std::string written = args.substr(args.rfind('\n', args.size() - 2) + 1, std::string::npos);
    // the partial name keeps at most 48 bytes of the output's stem
    EXPECT_TRUE(written.starts_with(tmp.path() + "/tavik_outputs/." + ("tavik_merged_" + uuid).substr(0, 48) + ".partial-")) << written;
    // `written` was cut from the last line with its newline still on it, so the expected text
    // needs none at the end.
    EXPECT_EQ(args, "-y\n-xerror\n-f\nconcat\n-safe\n0\n-i\n" + tmp.path() + "/tavik_concat_" + uuid +
                        ".txt\n-ar\n44100\n-ac\n1\n-c:a\nlibmp3lame\n-q:a\n2\n" + written);
}

// Every join of two or more files with deleteSources: the reply, which ffmpeg route ran, and
// what is left of the sources.
TEST_F(AudioConcatTest, JoinsOnlyWhatHoldsEveryInput) {
    // kNone means that ffmpeg was not run, kDemuxer that it read a list file, kDecode that it was
    // given a filter graph.
    enum Route { kNone, kDemuxer, kDecode };
    // A null error means that the join must succeed. Otherwise the error is the start of the
    // expected text, and `seconds` is not looked at.
    struct Case { std::vector<const char*> names; double seconds; const char* error; Route route; const char* proves; };
    const Case cases[] = {
        {{"speech.mp3", "with spaces.mp3"}, 6.0, nullptr, kDemuxer, "inputs of one format go through the demuxer"},
        {{"speech.mp3", "speech.wav"}, 6.0, nullptr, kDecode, "an MP3 and a WAV are each decoded, both kept"},
        {{"speech.wav", "four_voices_48k.trm"}, 9.0, nullptr, kDecode, "44.1 and 48 kHz are resampled, not copied"},
        {{"four_voices.trm", "two_channel.trm"}, 16.0, nullptr, kDecode, "four and two channels are each downmixed"},
        {{"speech.mp3", "missing.mp3"}, 0, "Cannot read join input: ", kNone, "a missing later input fails before any run"},
        {{"speech.mp3", "junk.mp3", "with spaces.mp3"}, 0, "Cannot read join input: ", kNone,
         "a junk input is never dropped with what follows it"},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffmpeg", "printf '%s\\n' \"$@\" > " + tmp.path() + "/args; exec /usr/bin/ffmpeg \"$@\"");
        // A record left by the previous case would make a case that runs nothing look as if it had
        // run ffmpeg.
        fs::remove(tmp.path() + "/args");
        std::vector<std::string> inputs;
        // A name without a fixture becomes a path in the temporary folder where nothing exists,
        // which is how the missing input is made.
        for (const char* name : c.names)
            inputs.push_back(fs::exists(fixture(name)) ? copy_of(name) : tmp.path() + "/" + name);
        auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
        if (c.error) {
            ASSERT_FALSE(r) << c.proves;
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error() << " — " << c.proves;
        } else {
            ASSERT_TRUE(r) << r.error() << " — " << c.proves;
            EXPECT_NEAR(duration_of((*r)["file_path"]), c.seconds, 0.2) << c.proves;
        }
        std::string args = fs::exists(tmp.path() + "/args") ? testing_support::read_file(tmp.path() + "/args") : "";
        // The newlines on both sides make this match a whole argument, not part of a path. A
        // record without it came from the list route.
        Route ran = args.empty() ? kNone : args.find("\n-filter_complex\n") != std::string::npos ? kDecode : kDemuxer;
        EXPECT_EQ(ran, c.route) << c.proves;
        for (const auto& p : inputs) {
            // A source that was never there would otherwise look like one the join had deleted.
            if (!fs::exists(fixture(fs::path(p).filename()))) continue;  // never existed
            // One check for both outcomes: after an error the copies must still exist, after a
            // join they must be gone.
            EXPECT_EQ(fs::exists(p), c.error != nullptr) << "sources go only with a checked join: " << p;
        }
        EXPECT_EQ(lists_left(), 0) << c.proves;
    }
}

// 30 s of VBR MP3 without a Xing header: ffprobe estimates its length from the first frames'
// bitrate, far too short when they are loud and the rest quiet, far too long the other way round.
std::string vbr_mp3_without_xing(const std::string& path, bool loud_first) {
    // The factor is 1 during the loud part and 0 elsewhere, switching after two seconds.
    const std::string level = loud_first ? "if(lt(t,2),1,0)" : "if(lt(t,2),0,1)";
    // eval=frame is essential: by default the volume filter works out its expression only once,
    // and the level would never switch. The single quotes keep the commas of the expression from
    // being read as filter separators.
    EXPECT_TRUE(jobs::ffmpeg_command({"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=30:a=0.5", "-af",
                                      "volume='" + level + "':eval=frame", "-c:a", "libmp3lame", "-q:a", "0", "-write_xing",
                                      "0", path})
                    .status()
                    ->success());
    return path;
}

// Such inputs are measured by decoding: their joins are kept, at their true length.
TEST_F(AudioConcatTest, InputsWhoseLengthIsOnlyEstimatedAreMeasured) {
    const std::string short_read = vbr_mp3_without_xing(tmp.path() + "/short_read.mp3", true);
    const std::string long_read = vbr_mp3_without_xing(tmp.path() + "/long_read.mp3", false);
    // Both files last 30 s. These two checks make sure that the estimates really are wrong, under
    // 20 s and over 60 s; with correct estimates the test would prove nothing.
    ASSERT_LT(jobs::probe_audio_duration_sec(short_read).value_or(0), 20.0) << "the fixture misleads ffprobe";
    ASSERT_GT(jobs::probe_audio_duration_sec(long_read).value_or(0), 60.0) << "the fixture misleads ffprobe";
    struct Case { std::vector<std::string> inputs; const char* proves; };
    const Case cases[] = {
        {{short_read, short_read}, "both read short: through the demuxer"},
        {{long_read, short_read}, "one long, one short"},
        {{long_read, fixture("speech.wav")}, "decoded with a file of another format"},
    };
    for (const auto& c : cases) {
        double expected = 0;
        // The generated files count as their known 30 s, because probing them gives the wrong
        // length. Only speech.wav is probed.
        for (const auto& in : c.inputs) expected += in == fixture("speech.wav") ? duration_of(in) : 30.0;
        // deleteSources is left out, as the same files serve several cases.
        auto r = h.invoke("concatenate_audio_files", {{"filePaths", c.inputs}});
        ASSERT_TRUE(r) << r.error() << " — " << c.proves;
        EXPECT_NEAR(duration_of((*r)["file_path"]), expected, 0.3) << c.proves;
    }
}

TEST_F(AudioConcatTest, ShortOutputIsDiscardedAndKeepsTheSources) {
    FakePrograms fake;
    // Exits with success after writing one second only, as the demuxer does when it drops inputs.
    fake.add("ffmpeg", "for a; do last=$a; done; exec /usr/bin/ffmpeg -v error -y -f lavfi -i anullsrc -t 1 \"$last\"");
    // These two last about 6 s together, so one second of output is far too short although ffmpeg
    // reports success.
    std::vector<std::string> inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Join discarded: the joined audio lasts 1.0")) << r.error();
    EXPECT_NE(r.error().find(" s short)"), std::string::npos) << r.error();
    for (auto& p : inputs) EXPECT_TRUE(fs::exists(p)) << p;
    // is_empty throws when the folder is missing, so this also shows that the folder was created.
    EXPECT_TRUE(fs::is_empty(tmp.path() + "/tavik_outputs")) << "the short output is removed";
}

TEST_F(AudioConcatTest, SingleInputsAndRefusals) {
    FakePrograms none(FakePrograms::Path::Only);  // a single input runs nothing
    std::string one = copy_of("speech.mp3");
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", {one}}, {"deleteSources", true}});
    ASSERT_TRUE(r) << r.error();
    // The reply names the input itself: one file is neither copied nor converted.
    EXPECT_EQ(*r, (json{{"file_path", one}, {"file_size", fs::file_size(one)}}));
    EXPECT_TRUE(fs::exists(one)) << "nothing deleted for one input";

    struct Case { json args; std::string error; };
    // The paths in the line break case do not exist either, yet the error is about the line break,
    // so that check comes before the files are read. The expected text shows the carriage return
    // as a backslash and an "r".
    const Case cases[] = {
        {{{"filePaths", json::array()}}, "No files provided"},
        {{{"filePaths", {"/no/such.mp3"}}}, "Failed to stat file: No such file or directory (os error 2)"},
        {{{"filePaths", {"/a.mp3", "/b\r.mp3"}}}, "Cannot join a file whose path holds a line break: /b\\r.mp3"},
        {{{"filePaths", {fixture("speech.mp3"), fixture("speech.wav")}}},
         "Failed to execute ffmpeg: No such file or directory (os error 2)"},
    };
    // Added only now, so that the single input above had no programs to run. The last case needs
    // it: its two real inputs can then be probed, and the error comes from starting ffmpeg.
    none.add("ffprobe", "exec /usr/bin/ffprobe \"$@\"");
    for (const auto& c : cases) {
        auto e = h.invoke("concatenate_audio_files", c.args);
        ASSERT_FALSE(e) << c.args.dump();
        EXPECT_EQ(e.error(), c.error);
        EXPECT_EQ(lists_left(), 0) << "no list left behind: " << c.error;
    }
}
