#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
class AudioConcatTest : public ::testing::Test {
protected:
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

TEST_F(AudioConcatTest, DeleteSourcesOnlyAfterSuccess) {
    std::vector<std::string> inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_TRUE(r) << r.error();
    for (auto& p : inputs) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists((*r)["file_path"].get<std::string>()));

    inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    FakePrograms fake;
    fake.add("ffmpeg", "exit 1");
    auto failed = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ffmpeg exited with code: Some(1)");
    for (auto& p : inputs) EXPECT_TRUE(fs::exists(p)) << "kept after a failed join: " << p;
    EXPECT_EQ(lists_left(), 0) << "the list goes once ffmpeg has run";
}

TEST_F(AudioConcatTest, ListAndArguments) {
    FakePrograms fake;
    // Keeps a copy of the list and the arguments, then hands the run to the real ffmpeg.
    fake.add("ffmpeg", "printf '%s\\n' \"$@\" > " + tmp.path() + "/args; cp \"$8\" " + tmp.path() +
                           "/list.copy; exec /usr/bin/ffmpeg \"$@\"");
    std::vector<std::string> inputs = {copy_of("with spaces.mp3"), copy_of("it's quoted.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(testing_support::read_file(tmp.path() + "/list.copy"),
              "file '" + tmp.path() + "/with spaces.mp3'\nfile '" + tmp.path() + "/it'\\''s quoted.mp3'\n");
    std::string args = testing_support::read_file(tmp.path() + "/args");
    std::string out = (*r)["file_path"];
    std::string uuid = fs::path(out).stem().string().substr(std::string("tavik_merged_").size());
    EXPECT_EQ(args, "-y\n-xerror\n-f\nconcat\n-safe\n0\n-i\n" + tmp.path() + "/tavik_concat_" + uuid +
                        ".txt\n-ar\n44100\n-ac\n1\n-c:a\nlibmp3lame\n-q:a\n2\n" + out + "\n");
}

// Every join of two or more files with deleteSources: the reply, which ffmpeg route ran, and
// what is left of the sources.
TEST_F(AudioConcatTest, JoinsOnlyWhatHoldsEveryInput) {
    enum Route { kNone, kDemuxer, kDecode };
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
        fs::remove(tmp.path() + "/args");
        std::vector<std::string> inputs;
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
        Route ran = args.empty() ? kNone : args.find("\n-filter_complex\n") != std::string::npos ? kDecode : kDemuxer;
        EXPECT_EQ(ran, c.route) << c.proves;
        for (const auto& p : inputs) {
            if (!fs::exists(fixture(fs::path(p).filename()))) continue;  // never existed
            EXPECT_EQ(fs::exists(p), c.error != nullptr) << "sources go only with a checked join: " << p;
        }
        EXPECT_EQ(lists_left(), 0) << c.proves;
    }
}

TEST_F(AudioConcatTest, ShortOutputIsDiscardedAndKeepsTheSources) {
    FakePrograms fake;
    // Exits with success after writing one second only, as the demuxer does when it drops inputs.
    fake.add("ffmpeg", "for a; do last=$a; done; exec /usr/bin/ffmpeg -v error -y -f lavfi -i anullsrc -t 1 \"$last\"");
    std::vector<std::string> inputs = {copy_of("speech.mp3"), copy_of("with spaces.mp3")};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}, {"deleteSources", true}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Join discarded: the joined audio lasts 1.0")) << r.error();
    EXPECT_NE(r.error().find(" s short)"), std::string::npos) << r.error();
    for (auto& p : inputs) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_empty(tmp.path() + "/tavik_outputs")) << "the short output is removed";
}

TEST_F(AudioConcatTest, SingleInputsAndRefusals) {
    FakePrograms none(FakePrograms::Path::Only);  // a single input runs nothing
    std::string one = copy_of("speech.mp3");
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", {one}}, {"deleteSources", true}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (json{{"file_path", one}, {"file_size", fs::file_size(one)}}));
    EXPECT_TRUE(fs::exists(one)) << "nothing deleted for one input";

    struct Case { json args; std::string error; };
    const Case cases[] = {
        {{{"filePaths", json::array()}}, "No files provided"},
        {{{"filePaths", {"/no/such.mp3"}}}, "Failed to stat file: No such file or directory (os error 2)"},
        {{{"filePaths", {"/a.mp3", "/b\r.mp3"}}}, "Cannot join a file whose path holds a line break: /b\\r.mp3"},
        {{{"filePaths", {fixture("speech.mp3"), fixture("speech.wav")}}},
         "Failed to execute ffmpeg: No such file or directory (os error 2)"},
    };
    none.add("ffprobe", "exec /usr/bin/ffprobe \"$@\"");
    for (const auto& c : cases) {
        auto e = h.invoke("concatenate_audio_files", c.args);
        ASSERT_FALSE(e) << c.args.dump();
        EXPECT_EQ(e.error(), c.error);
    }
}
