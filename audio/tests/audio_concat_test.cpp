#include <gtest/gtest.h>

#include <filesystem>

#include "audio/tests/audio_checks.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace audio_testing;
using platform::json;
using testing_support::FakePrograms;
using testing_support::fixture;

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
    // Keeps a copy of the list and the arguments, then writes the output.
    fake.add("ffmpeg", "printf '%s\\n' \"$@\" > " + tmp.path() + "/args; cp \"$7\" " + tmp.path() +
                           "/list.copy; for a; do last=$a; done; : > \"$last\"");
    std::vector<std::string> inputs = {"/in/a b.mp3", "/in/it's.mp3"};
    auto r = h.invoke("concatenate_audio_files", {{"filePaths", inputs}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(testing_support::read_file(tmp.path() + "/list.copy"), "file '/in/a b.mp3'\nfile '/in/it'\\''s.mp3'\n");
    std::string args = testing_support::read_file(tmp.path() + "/args");
    std::string out = (*r)["file_path"];
    std::string uuid = fs::path(out).stem().string().substr(std::string("tavik_merged_").size());
    EXPECT_EQ(args, "-y\n-f\nconcat\n-safe\n0\n-i\n" + tmp.path() + "/tavik_concat_" + uuid +
                        ".txt\n-ar\n44100\n-ac\n1\n-c:a\nlibmp3lame\n-q:a\n2\n" + out + "\n");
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
        {{{"filePaths", {"/a.mp3", "/b.mp3"}}}, "Failed to execute ffmpeg: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto e = h.invoke("concatenate_audio_files", c.args);
        ASSERT_FALSE(e) << c.args.dump();
        EXPECT_EQ(e.error(), c.error);
    }
}
