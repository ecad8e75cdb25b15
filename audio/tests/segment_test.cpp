/*
 * Cuts recordings into numbered MP3 chunks through segment_audio_file and checks where they land,
 * how they are ordered and whether sound is lost at the cuts. Apart from Refusals, which puts a
 * script in place of ffmpeg, the SegmentTest cases run the real program and read folder, mode and
 * file list from the reply. Accuracy is judged on decoded audio: decoded_samples unpacks a file
 * and loudest finds the click in it. The last test calls collect_segment_chunk_files directly on
 * files it wrote itself.
 */
#include "audio/segment.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    // 18 s in steps of 5 give three full chunks and one of 3 s. The fixed 00 in the name is right
    // only for single-digit numbers.
    for (int i = 0; i < 4; ++i) want.push_back(dir + "/chunk_00" + std::to_string(i) + ".mp3");
    EXPECT_EQ((*r)["files"].get<std::vector<std::string>>(), want);
    double total = 0;
    for (auto& f : want) total += duration_of(f);
    EXPECT_NEAR(total, 18.0, 0.3);
}

TEST_F(SegmentTest, ModeByInput) {
    // A null seconds or transcript leaves the choice to the command. reported is the length the
    // reply says was used, which makes the 600 s default visible.
    struct Case { std::string path; json seconds; json transcript; const char* mode; std::string parent; int reported; };
    const Case cases[] = {
        {fixture("speech.mp3"), 1, nullptr, "reencode", tmp.path(), 1},                 // MP3: cut at samples too
        {copy_as("speech.mp3", "LOUD.MP3"), 1, nullptr, "reencode", tmp.path(), 1},      // extension in any case
        {fixture("speech.m4a"), 1, nullptr, "reencode", tmp.path(), 1},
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

// ffmpeg expands %d and %03d in segment output names, so a folder carrying them could be rewritten
// along with the chunk number. Finding the folder unchanged in the reply and in the first file's
// path shows that it is taken literally.
TEST_F(SegmentTest, PercentInTheFolderIsNoPattern) {
    testing_support::TempDir odd;
    const std::string folder = odd.path() + "/100%d 50%03d";
    fs::create_directories(folder);
    testing_support::ScopedEnv tmpdir("TMPDIR", folder);
    for (const char* input : {"speech.mp3", "speech.wav"}) {
        auto r = h.invoke("segment_audio_file", {{"filePath", fixture(input)}, {"segmentSeconds", 5}});
        ASSERT_TRUE(r) << input << ": " << r.error();
        const std::string dir = (*r)["dir"];
        EXPECT_EQ(fs::path(dir).parent_path(), folder) << input;
        ASSERT_FALSE((*r)["files"].empty()) << input;
        EXPECT_EQ((*r)["files"][0], dir + "/chunk_000.mp3") << input;
    }
}

// The slash makes a/b unfit as a single folder name, and the cut carries on in the temporary
// folder instead of failing.
TEST_F(SegmentTest, TranscriptDirFailureFallsBackToTemp) {
    auto r = h.invoke("segment_audio_file", {{"filePath", fixture("speech.wav")}, {"transcriptId", "a/b"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::path((*r)["dir"].get<std::string>()).parent_path(), tmp.path());
}

// The decoded samples of a file's first audio stream, mono 16-bit.
std::vector<std::int16_t> decoded_samples(const std::string& path) {
    // No rate is given, so the samples stay at the file's own rate and an index divided by that
    // rate is a time. A failed decode gives an empty list, which the callers' checks on sizes
    // reject.
    auto run = jobs::ffmpeg_command({"-hide_banner", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"}).output();
    std::vector<std::int16_t> samples;
    if (!run || !run->status.success()) return samples;
    samples.resize(run->stdout_bytes.size() / 2);
    std::memcpy(samples.data(), run->stdout_bytes.data(), samples.size() * 2);
    return samples;
}

// The index of the loudest sample.
std::size_t loudest(const std::vector<std::int16_t>& samples) {
    // abs works on int here, so the lowest 16-bit value, -32768, does not overflow. An empty list
    // gives 0.
    return static_cast<std::size_t>(std::max_element(samples.begin(), samples.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); }) -
                                    samples.begin());
}

TEST_F(SegmentTest, ChunksStartAtTheirMultipleAndAddUpToTheFile) {
    // 30 s at 44.1 kHz, a quiet tone and one click at 15.000 s, cut every 10 s: the click must be
    // 5.000 s into the second chunk, and the chunks as long as the file, whatever the MP3's frames.
    constexpr int kRate = 44100;
    // 661500 is 15 * 44100, the one sample where the click stands; at 0.9 against a tone of 0.01
    // it is the loudest. The backslashes keep the filter parser from splitting the expression at
    // its commas.
    const std::string source = "aevalsrc=exprs='if(eq(n\\,661500)\\,0.9\\,0.01*sin(2*PI*220*t))':s=44100:d=30";
    struct Case { const char* name; std::vector<std::string> encoder; };
    const Case cases[] = {
        {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}},  // a stream copy lost ~30 ms at each cut
        {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}},
        {"pcm.wav", {"-c:a", "pcm_s16le"}},
    };
    for (const auto& c : cases) {
        const std::string input = tmp.path() + "/" + c.name;
        platform::Command make = jobs::ffmpeg_command({"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", source});
        make.args(c.encoder);
        make.arg(input);
        auto made = make.output();
        ASSERT_TRUE(made && made->status.success()) << c.name;
        const auto whole = decoded_samples(input);
        ASSERT_GT(whole.size(), 29u * kRate) << c.name;

        auto r = h.invoke("segment_audio_file", {{"filePath", input}, {"segmentSeconds", 10}});
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        const auto files = (*r)["files"].get<std::vector<std::string>>();
        ASSERT_EQ(files.size(), 3u) << c.name;
        std::size_t total = 0;
        for (const auto& f : files) total += decoded_samples(f).size();
        EXPECT_NEAR(static_cast<double>(total), static_cast<double>(whole.size()), kRate / 1000.0) << c.name << ": within a millisecond";
        const auto second = decoded_samples(files[1]);
        // With the click at sample 661500 of the whole file, the second chunk should have it at
        // 661500 - 441000 = 220500, which is 5 s in. The tolerance is 44.1 samples.
        EXPECT_NEAR(static_cast<double>(loudest(second)), static_cast<double>(loudest(whole)) - 10.0 * kRate, kRate / 1000.0)
            << c.name << ": the click where the file has it, 10 s earlier";
    }
}

// Writes a first chunk beside its last output, then fails.
constexpr const char* kFailsAfterOneChunk = "for a; do last=$a; done; echo x > \"${last%/*}/chunk_000.mp3\"; exit 1";

// Where the script is exit 0, ffmpeg would appear to succeed, so the error has to come from the
// argument checks. 0 is a valid u32 and fails on the minimum; -1 already fails when the arguments
// are read.
TEST_F(SegmentTest, Refusals) {
    struct Case { std::string ffmpeg; json args; std::string error; };
    const Case cases[] = {
        {"exit 0", {{"filePath", "/a.wav"}, {"segmentSeconds", 0}}, "segmentSeconds must be at least 1"},  // a chunk per packet otherwise
        // the cut failed after its first chunk
        {kFailsAfterOneChunk, {{"filePath", fixture("speech.wav")}}, "ffmpeg segment exited with error"},
        {kFailsAfterOneChunk, {{"filePath", fixture("speech.mp3")}}, "ffmpeg segment exited with error"},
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
    // Numbers padded to three digits and starting at 000 reach a fourth digit with the 1001st
    // chunk. Sorted as text, that one would land between chunk_100 and chunk_101. The capital
    // .MP3, the other name and the .mp3x ending are left out of the result.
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
    // A folder that cannot be read is an error and not an empty list, so it is not mistaken for a
    // cut without chunks.
    EXPECT_EQ(audio::collect_segment_chunk_files(d.path() + "/none").error(),
              "Failed to read chunk dir: No such file or directory (os error 2)");
}
