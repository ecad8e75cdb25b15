#include "audio/segment.hpp"
#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
class SegmentTest : public ::testing::Test {
protected:
    std::string kestrin(const std::string& rest) const { return home.path() + "/.local/share/Kestrin/" + rest; }
    std::string copy_as(const std::string& name, const std::string& as) {
        std::string to = tmp.path() + "/" + as;
        fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
        return to;
    }
    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST_F(SegmentTest, ChunksInAudioOrder) {
    auto r = h.invoke("segment_audio_file", {{"filePath", fixture("speech_silences.wav")}, {"segmentSeconds", 5}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["segmentMode"], "reencode");
    EXPECT_EQ((*r)["segmentSeconds"], 5);
    std::string dir = (*r)["dir"];
    EXPECT_EQ(fs::path(dir).parent_path(), tmp.path());
    EXPECT_TRUE(fs::path(dir).filename().string().starts_with("tavik_chunks_"));
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i) want.push_back(dir + "/chunk_00" + std::to_string(i) + ".mp3");
    EXPECT_EQ((*r)["files"].get<std::vector<std::string>>(), want);
    double total = 0;
    for (auto& f : want) total += duration_of(f);
    EXPECT_NEAR(total, 18.0, 0.3);
}

TEST_F(SegmentTest, ModeByInput) {
    struct Case { std::string path; json seconds; json transcript; const char* mode; std::string parent; int reported; };
    const Case cases[] = {
        {fixture("speech.mp3"), 1, nullptr, "copy", tmp.path(), 1},                     // MP3: stream copy
        {copy_as("speech.mp3", "LOUD.MP3"), 1, nullptr, "copy", tmp.path(), 1},          // extension in any case
        {fixture("speech.m4a"), 1, nullptr, "reencode", tmp.path(), 1},                 // never copied
        {fixture("four_voices.trm"), nullptr, "t-5", "reencode", kestrin("t-5/chunks"), 600},  // default 600 s, transcript's folder
        {fixture("speech.wav"), nullptr, "   ", "reencode", tmp.path(), 600},           // blank id: temporary folder
    };
    for (const auto& c : cases) {
        auto r = h.invoke("segment_audio_file", {{"filePath", c.path}, {"segmentSeconds", c.seconds}, {"transcriptId", c.transcript}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["segmentMode"], c.mode) << c.path;
        EXPECT_EQ(fs::path((*r)["dir"].get<std::string>()).parent_path(), c.parent) << c.path;
        EXPECT_EQ((*r)["segmentSeconds"], c.reported);
        EXPECT_FALSE((*r)["files"].empty());
    }
}

TEST_F(SegmentTest, PercentInTheFolderIsNoPattern) {
    testing_support::TempDir odd;
    const std::string folder = odd.path() + "/100%d 50%03d";
    fs::create_directories(folder);
    testing_support::ScopedEnv tmpdir("TMPDIR", folder);
    for (const char* input : {"speech.mp3", "speech.wav"}) {  // the stream copy and the re-encode
        auto r = h.invoke("segment_audio_file", {{"filePath", fixture(input)}, {"segmentSeconds", 5}});
        ASSERT_TRUE(r) << input << ": " << r.error();
        const std::string dir = (*r)["dir"];
        EXPECT_EQ(fs::path(dir).parent_path(), folder) << input;
        ASSERT_FALSE((*r)["files"].empty()) << input;
        EXPECT_EQ((*r)["files"][0], dir + "/chunk_000.mp3") << input;
    }
}

TEST_F(SegmentTest, TranscriptDirFailureFallsBackToTemp) {
    auto r = h.invoke("segment_audio_file", {{"filePath", fixture("speech.wav")}, {"transcriptId", "a/b"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::path((*r)["dir"].get<std::string>()).parent_path(), tmp.path());
}

TEST_F(SegmentTest, CopyWithoutChunksIsReencoded) {
    FakePrograms fake;
    // The copy "succeeds" but writes only an unrelated file; the re-encode is the real ffmpeg.
    fake.add("ffmpeg", "case \"$*\" in *\"-c copy\"*) for a; do last=$a; done; : > \"$(dirname \"$last\")/other.txt\"; exit 0;; esac; "
                       "exec /usr/bin/ffmpeg \"$@\"");
    auto r = h.invoke("segment_audio_file", {{"filePath", fixture("speech.mp3")}, {"segmentSeconds", 2}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["segmentMode"], "reencode");
    EXPECT_EQ((*r)["files"].size(), 2u);
    EXPECT_FALSE(fs::exists((*r)["dir"].get<std::string>() + "/other.txt")) << "the failed copy's files are removed";
}

// Writes the first chunk of its pattern, then fails.
constexpr const char* kFailsAfterOneChunk = "for a; do last=$a; done; echo x > \"${last%/*}/chunk_000.mp3\"; exit 1";

TEST_F(SegmentTest, Refusals) {
    struct Case { std::string ffmpeg; json args; std::string error; };
    const Case cases[] = {
        {"exit 0", {{"filePath", "/a.wav"}, {"segmentSeconds", 0}}, "segmentSeconds must be at least 1"},  // a chunk per packet otherwise
        // re-encode failed after its first chunk, and both cuts failed
        {kFailsAfterOneChunk, {{"filePath", "/a.wav"}}, "ffmpeg segment exited with error"},
        {kFailsAfterOneChunk, {{"filePath", "/a.mp3"}}, "ffmpeg segment exited with error"},
        {"exit 0", {{"filePath", "/a.wav"}, {"segmentSeconds", -1}},
         "invalid args `segmentSeconds` for command `segment_audio_file`: invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.add("ffmpeg", c.ffmpeg);
        auto r = h.invoke("segment_audio_file", c.args);
        ASSERT_FALSE(r) << c.args.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(folder_listing(tmp.path(), "tavik_chunks_"), std::vector<std::string>{})
        << "a failed cut takes its folder and partial chunks along; the refused length made none";
}

TEST(SegmentChunks, OrderedByNumber) {
    testing_support::TempDir d;
    for (const char* name : {"chunk_101.mp3", "chunk_1000.mp3", "chunk_100.mp3", "chunk_999.mp3", "chunk_000.mp3",
                             "chunk_001.MP3", "other.mp3", "chunk_.mp3x"})
        testing_support::write_file(d.path() + "/" + name, "x");
    fs::create_directory(d.path() + "/chunk_002.mp3");  // a folder is no chunk
    auto files = audio::collect_segment_chunk_files(d.path());
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> want;
    for (const char* name : {"chunk_000.mp3", "chunk_100.mp3", "chunk_101.mp3", "chunk_999.mp3", "chunk_1000.mp3"})
        want.push_back(d.path() + "/" + name);
    EXPECT_EQ(*files, want) << "chunk_1000 comes after chunk_999, not after chunk_100";
    EXPECT_EQ(audio::collect_segment_chunk_files(d.path() + "/none").error(),
              "Failed to read chunk dir: No such file or directory (os error 2)");
}
