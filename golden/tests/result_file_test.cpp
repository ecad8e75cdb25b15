/*
 * Tests the slimming, the file naming and the final write without running ffmpeg, by passing in
 * hand-made results. The first two tests only compare return values; the last one writes under a
 * temporary home and reads the file back.
 */
#include <gtest/gtest.h>

#include <regex>

#include "golden/result_file.hpp"
#include "golden/tests/golden_files.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

using golden::golden_ffmpeg_finish;
using golden::slim_golden_ffmpeg_result;
using golden_testing::golden_files;
using platform::json;

TEST(GoldenSlimming, KeptKeysPerOperation) {
    // Ten keys, of which three are not kept, and no `splitMode`. Slimming leaves seven and adds
    // the missing one as null, which makes the eight expected.
    const json split = {{"all", "/s/all_mix.mp3"}, {"channels", {"/s/ch1.mp3"}}, {"dir", "/s"}, {"duration", 6.5},
                        {"channelCount", 4}, {"ffmpegPassCount", 1}, {"splitDurationMs", 80}, {"probe", {{"x", 1}}},
                        {"channelAnalysis", json::array()}, {"primaryChannel", 0}};
    json split_slimmed = split;
    for (const char* gone : {"probe", "channelAnalysis", "primaryChannel"}) split_slimmed.erase(gone);
    split_slimmed["splitMode"] = nullptr;

    struct Case { const char* cmd; json result; json slimmed; const char* proves; };
    // The rows cover three paths: an object with a known command is reduced, an object with an
    // unknown command is returned whole, and a value that is not an object is returned before the
    // command is even looked up.
    const Case cases[] = {
        {"split_audio_channels", split, split_slimmed, "the eight keys, a missing one as null, no other"},
        {"concatenate_trm_files", {{"file_path", "/j/m.trm"}, {"file_size", 9}, {"concatMode", "stream_copy"}},
         {{"file_path", "/j/m.trm"}}, "a join keeps its path"},
        {"concatenate_audio_files", {{"file_size", 9}}, {{"file_path", nullptr}}, "even when the result lacks it"},
        {"segment_audio_file",
         {{"dir", "/c"}, {"files", {"/c/chunk_000.mp3"}}, {"segmentSeconds", 600}, {"segmentMode", "copy"}, {"durationMs", 5}},
         {{"dir", "/c"}, {"files", {"/c/chunk_000.mp3"}}, {"segmentSeconds", 600}, {"segmentMode", "copy"}, {"durationMs", 5}},
         "a segmenting keeps all five"},
        {"compute_all_stitched_channel_rms_bins", {{"persisted", true}, {"channelCount", 4}, {"durationSec", 6.0}},
         {{"persisted", true}, {"channelCount", 4}, {"durationSec", 6.0}, {"channels", nullptr}},
         "stored levels leave their curves out, so channels is null"},
        {"Split_audio_channels", split, split, "an unknown cmd keeps the whole object"},
        {"split_audio_channels", json::array({1, 2}), json::array({1, 2}), "an array is copied"},
        {"split_audio_channels", "text", "text", "a text is copied"},
        {"split_audio_channels", 12, 12, "a number is copied"},
        {"split_audio_channels", nullptr, nullptr, "null is copied"},
        {"split_audio_channels", true, true, "a boolean is copied"},
    };
    for (const auto& c : cases) EXPECT_EQ(slim_golden_ffmpeg_result(c.cmd, c.result), c.slimmed) << c.proves;
}

TEST(GoldenSlimming, ResultFileName) {
    EXPECT_EQ(golden::golden_result_file_name("split_audio_channels", 1765660000000),
              "golden_ffmpeg_split_audio_channels_1765660000000.json");
    EXPECT_EQ(golden::golden_result_file_name("a.b.c", 7), "golden_ffmpeg_a_b_c_7.json") << "every '.' becomes '_'";
}

// The cases share one home, and golden_files lists everything below it. The case that writes must
// therefore stay last: a file left by an earlier row would fail the emptiness checks after it.
TEST(GoldenSlimming, FinishWritesTheSlimmedResultForATranscript) {
    testing_support::TempHome home;
    // Two of the three keys are dropped for a join, so a file holding the unslimmed result would
    // be noticed.
    const json result = {{"file_path", "/j/m.trm"}, {"file_size", 9}, {"concatMode", "stream_copy"}};
    const json slimmed = {{"file_path", "/j/m.trm"}};

    struct Case { std::optional<std::string> id; const char* folder; const char* proves; };
    const Case cases[] = {
        {std::nullopt, nullptr, "no transcript, no file"},
        {"", nullptr, "an empty id, no file"},
        {" \t", nullptr, "a blank id, no file"},
        {"a/b", nullptr, "an id that cannot name a folder, no file and no failure"},
        {" t-1 ", "t-1", "the trimmed id names the folder"},
    };
    for (const auto& c : cases) {
        // The returned value is checked for each id, with or without a folder, because it must not
        // depend on whether a file was written.
        EXPECT_EQ(golden_ffmpeg_finish(c.id, "concatenate_trm_files", result), slimmed) << c.proves;
        auto files = golden_files();
        if (!c.folder) {
            EXPECT_TRUE(files.empty()) << c.proves;
            continue;
        }
        ASSERT_EQ(files.size(), 1u) << c.proves;
        const std::string folder = home.path() + "/.local/share/Kestrin/" + c.folder + "/";
        EXPECT_TRUE(files[0].starts_with(folder)) << files[0];
        // Cutting off the folder leaves just the file name for the pattern. Thirteen digits fit a
        // present-day time in milliseconds, such as 1765660000000; a time in seconds would have
        // ten and fail.
        EXPECT_TRUE(std::regex_match(files[0].substr(folder.size()), std::regex("golden_ffmpeg_concatenate_trm_files_[0-9]{13}\\.json")))
            << files[0];
        EXPECT_EQ(testing_support::read_file(files[0]), R"({"file_path":"/j/m.trm"})") << "compact, no final line break";
    }
}
