// Recordings whose length ffprobe only estimates (VBR MP3 without a Xing header, as phones and
// small recorders write them): every operation whose result depends on the length works to the
// length the decoded audio has.
#include <fmt/format.h>

#include "audio/tests/audio_test.hpp"

using namespace audio_testing;

namespace {
constexpr double kSpeechAt = 27.0;  // where speech.wav is placed; its voice begins 0.2 s into it

// 2 s of loud noise, silence, then speech.wav and a second of silence, as VBR MP3 at `rate`
// without a Xing header: the loud opening frames make ffprobe's estimate far too short.
std::string phone_recording(const std::string& path, int rate) {
    const std::string r = std::to_string(rate);
    auto run = jobs::ffmpeg_command({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=2:a=0.5:r=" + r, "-f",
                                     "lavfi", "-i", fmt::format("anullsrc=r={}:cl=mono:d={}", rate, kSpeechAt - 2), "-i",
                                     fixture("speech.wav"), "-f", "lavfi", "-i", fmt::format("anullsrc=r={}:cl=mono:d=1", rate),
                                     "-filter_complex",
                                     "[2:a]aresample=" + r + ",aformat=channel_layouts=mono[s];[0:a][1:a][s][3:a]concat=n=4:v=0:a=1",
                                     "-ar", r, "-c:a", "libmp3lame", "-q:a", "0", "-write_xing", "0", path})
                   .output();
    EXPECT_TRUE(run && run->status.success()) << (run ? run->stderr_bytes : run.error());
    return path;
}

// The length of the audio a decoder gets out of the file: its samples at their own rate.
double decoded_seconds(const std::string& path) {
    auto run = jobs::ffmpeg_command({"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"})
                   .output();
    return run && run->status.success() ? double(run->stdout_bytes.size()) / 2 / 8000 : -1;
}

double mean_db(const std::string& path, double from, double seconds) {
    auto run = jobs::ffmpeg_command({"-hide_banner", "-ss", fmt::format("{}", from), "-t", fmt::format("{}", seconds), "-i", path,
                                     "-af", "volumedetect", "-f", "null", "-"})
                   .output();
    return run ? jobs::parse_volumedetect_value(run->stderr_bytes, "mean_volume") : 0.0;
}

class MeasuredLengthTest : public ::testing::Test {
protected:
    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST_F(MeasuredLengthTest, OperationsWorkToTheDecodedLength) {
    for (int rate : {8000, 48000}) {
        const std::string source = phone_recording(tmp.path() + fmt::format("/phone{}.mp3", rate), rate);
        const double decoded = decoded_seconds(source);
        ASSERT_NEAR(decoded, kSpeechAt + 4, 0.2) << rate;
        ASSERT_LT(duration_of(source), decoded - 5) << rate << " Hz: the fixture misleads ffprobe";
        const std::string at = fmt::format("{} Hz", rate);

        auto trm = h.invoke("create_trm_from_channel_mp3s", {{"channelMp3Paths", {source}}, {"outputPath", tmp.path() + "/phone.trm"}});
        ASSERT_TRUE(trm) << at << ": " << trm.error();
        EXPECT_NEAR(duration_of(tmp.path() + "/phone.trm"), decoded, 0.15) << at << ": the TRM holds the whole source";
        EXPECT_NEAR((*trm)["durationSec"].get<double>(), decoded, 0.15) << at;

        auto converted = h.invoke("convert_m4a_to_mp3", {{"filePath", source}});
        ASSERT_TRUE(converted) << at << ": " << converted.error();
        const std::string mp3 = (*converted)["file_path"];
        EXPECT_NEAR(duration_of(mp3), decoded, 0.15) << at;
        EXPECT_GT(mean_db(mp3, kSpeechAt + 0.5, 1.5), -45) << at << ": the speech is not faded out";
        EXPECT_NEAR((*converted)["metadata"]["duration"].get<double>(), decoded, 0.05) << at;

        for (auto channel : {json(nullptr), json(0)}) {
            auto scan = h.invoke("scan_speech_activity", {{"filePath", source}, {"channelIndex", channel}});
            ASSERT_TRUE(scan) << at << ": " << scan.error();
            EXPECT_NEAR((*scan)["duration_sec"].get<double>(), decoded, 0.1) << at << " channel " << channel;
            ASSERT_FALSE((*scan)["speech_segments"].empty()) << at << " channel " << channel;
            EXPECT_NEAR((*scan)["speech_segments"].back()["start"].get<double>(), kSpeechAt + 0.2, 0.3)
                << at << " channel " << channel << ": the speech after the estimate is scanned";
        }

        auto first = h.invoke("detect_first_speech_start", {{"filePath", source}});
        ASSERT_TRUE(first) << at << ": " << first.error();
        EXPECT_NEAR((*first)["scan_duration_sec"].get<double>(), decoded, 0.1) << at;
        EXPECT_NEAR((*first)["first_speech_start"].get<double>(), kSpeechAt + 0.2, 0.3) << at;

        auto cut = h.invoke("segment_audio_file", {{"filePath", source}, {"segmentSeconds", 20}});
        ASSERT_TRUE(cut) << at << ": " << cut.error();
        EXPECT_NEAR((*cut)["durationSec"].get<double>(), decoded, 0.05) << at;
        EXPECT_EQ((*cut)["files"].size(), 2u) << at << ": 31 s in chunks of 20 s";
    }
}
