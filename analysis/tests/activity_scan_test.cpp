#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "analysis/activity_scan.hpp"
#include "audio/background_jobs.hpp"
#include "jobs/job_manager.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using testing_support::fixture;
using testing_support::ScopedEnv;
namespace fs = std::filesystem;

namespace {
class ActivityScanTest : public ::testing::Test {
protected:
    Result<json> scan(const std::string& path, std::optional<int> channel = std::nullopt) {
        json args{{"filePath", path}};
        if (channel) args["channelIndex"] = *channel;
        return h.invoke("scan_speech_activity", args);
    }
    // The channel cuts left in the temporary folder (the test's own folders live there too).
    std::vector<std::string> cuts_left() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().starts_with("tavik_seg_")) names.push_back(e.path().filename().string());
        return names;
    }
    void sh(const std::string& line) { ASSERT_TRUE(testing_support::command_output(line)) << line; }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::TempDir work;
    testing_support::Harness h;
};
}  // namespace

// A sentence, 4 s of digital silence and the sentence again: two segments at the true edges and
// one silence over the gap, whether read at 16 kHz as it is or resampled from 44.1 kHz.
TEST_F(ActivityScanTest, SentenceSilenceSentence) {
    const std::string raw = work.path() + "/raw.wav";
    sh("espeak-ng -v en-us -s 165 -w '" + raw + "' 'The witness entered the court room at nine.'");
    for (int rate : {16000, 44100}) {
        const std::string dir = work.path() + "/" + std::to_string(rate), utt = dir + "/utt.wav", gap = dir + "/gap.wav",
                          file = dir + "/two.wav";
        fs::create_directories(dir);
        // Trimmed to where the voice is above -60 dB, so the true edges are the parts' boundaries.
        sh(fmt::format("sox -V1 '{}' -r {} -b 16 -c 1 '{}' silence 1 0.005 0.1% reverse silence 1 0.005 0.1% reverse", raw,
                       rate, utt));
        sh(fmt::format("sox -n -r {} -b 16 -c 1 '{}' trim 0 4", rate, gap));
        sh(fmt::format("sox -V1 '{}' '{}' '{}' '{}'", utt, gap, utt, file));
        const double len = std::stod(*testing_support::command_output("soxi -D '" + utt + "'"));
        const double total = std::stod(*testing_support::command_output("soxi -D '" + file + "'"));

        auto r = scan(file);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["method"], "earshot") << rate;
        const auto& segments = (*r)["speech_segments"];
        ASSERT_EQ(segments.size(), 2u) << rate << " " << segments.dump();
        const double edges[][2] = {{0, len}, {len + 4, 2 * len + 4}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(segments[i]["start"].get<double>(), edges[i][0], 0.2) << rate << " segment " << i;
            EXPECT_NEAR(segments[i]["end"].get<double>(), edges[i][1], 0.2) << rate << " segment " << i;
        }
        std::vector<json> long_silences;
        for (const auto& s : (*r)["silence_periods"])
            if (s["end"].get<double>() - s["start"].get<double>() > 1) long_silences.push_back(s);
        ASSERT_EQ(long_silences.size(), 1u) << (*r)["silence_periods"].dump();
        EXPECT_NEAR(long_silences[0]["start"].get<double>(), len, 0.2);
        EXPECT_NEAR(long_silences[0]["end"].get<double>(), len + 4, 0.2);
        EXPECT_EQ((*r)["first_speech_start"], segments[0]["start"]);
        if (rate == 16000) {
            EXPECT_DOUBLE_EQ((*r)["duration_sec"].get<double>(), std::round(total * 16000) / 16000) << "every sample read";
        } else {
            EXPECT_NEAR((*r)["duration_sec"].get<double>(), total, 0.001);
        }
    }
}

TEST_F(ActivityScanTest, FilesNeitherRouteDecodesEndInSilenceDetection) {
    auto r = scan(fixture("video_only.mp4"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["method"], "ffmpeg_silencedetect");
    EXPECT_EQ((*r)["duration_sec"], 1.0);

    auto missing = scan(work.path() + "/missing.mp3");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << "ffprobe's text, no method tried: " << missing.error();
}

// A channel is cut into a temporary WAV that is gone afterwards, whether the scan succeeds or fails.
TEST_F(ActivityScanTest, ChannelScansLeaveNoTemporaryFile) {
    const std::string trm = work.path() + "/hearing.trm";
    fs::copy_file(fixture("one_voice_ch2.trm"), trm);
    auto voiced = scan(trm, 2);
    ASSERT_TRUE(voiced) << voiced.error();
    EXPECT_EQ((*voiced)["method"], "earshot");
    EXPECT_FALSE((*voiced)["speech_segments"].empty()) << "channel 2 speaks";
    auto quiet = scan(trm, 0);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_TRUE((*quiet)["speech_segments"].empty()) << "channel 0 is silent";
    EXPECT_EQ(cuts_left(), std::vector<std::string>{});

    // Induced failure after the cut: the cut is junk, ffmpeg cannot decode it, and the script's
    // interpreter does not exist.
    testing_support::FakePrograms fakes;
    fakes.add("ffmpeg", "for last; do :; done\ncase \"$*\" in *-ss*) echo junk > \"$last\"; exit 0;; esac\nexit 1");
    ScopedEnv on("TAVIK_USE_PYTHON_VAD", "1"), script("TAVIK_SPEECH_VAD_SCRIPT", trm),
        python("TAVIK_FORCED_ALIGN_PYTHON", work.path() + "/no-python");
    auto failed = scan(trm, 2);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("speech activity python failed: ", 0), 0u) << failed.error();
    EXPECT_EQ(cuts_left(), std::vector<std::string>{});
}

// The script runs only when the detector gets no signal (here: a file without audio) and the
// switch is on; /bin/sh stands in for the interpreter and reads the fixture script.
TEST_F(ActivityScanTest, ScriptFallback) {
    const std::string script = work.path() + "/speech_activity.sh", args = work.path() + "/args";
    ScopedEnv python("TAVIK_FORCED_ALIGN_PYTHON", "/bin/sh");
    struct Case { const char* switch_value; const char* body; const char* method; const char* reply_tail; };
    const Case cases[] = {
        // Everything the protocol reads.
        {"1", R"(echo ' {"speechSegments":[{"start":0.1,"end":0.6},{"start":"x","end":1}],"silencePeriods":{"a":1},)"
              R"("activityIntervals":[{"start":0.1,"end":0.6,"avgLevel":0.3}],"firstSpeechStart":0.1,"durationSec":0.9,"method":"vad-x"} ')",
         "vad-x",
         R"({"speech_segments":[{"start":0.1,"end":0.6}],"silence_periods":[],"activity_intervals":[{"start":0.1,"end":0.6,)"
         R"("avg_level":0.3}],"first_speech_start":0.1,"duration_sec":0.9,"method":"vad-x"})"},
        // Only a method: empty lists, first speech 0, the probed duration.
        {"true", R"(echo '{"method":"m"}')", "m",
         R"({"speech_segments":[],"silence_periods":[],"activity_intervals":[],"first_speech_start":0.0,"duration_sec":1.0,"method":"m"})"},
        // No method: "silero".
        {"YES", R"(echo '{}')", "silero", nullptr},
        // A progress line before the JSON makes the output unusable: silence detection.
        {"1", "echo 'loading model'; echo '{\"method\":\"m\"}'", "ffmpeg_silencedetect", nullptr},
        // A failing script: silence detection.
        {"1", "echo 'no torch' >&2; exit 3", "ffmpeg_silencedetect", nullptr},
        // The switch off (or padded with a space): the script is never run.
        {"0", R"(echo '{"method":"m"}')", "ffmpeg_silencedetect", nullptr},
        {" 1", R"(echo '{"method":"m"}')", "ffmpeg_silencedetect", nullptr},
    };
    for (const auto& c : cases) {
        fs::remove(args);
        testing_support::write_file(script, std::string("echo \"$0 $@\" > '") + args + "'\n" + c.body + "\n");
        ScopedEnv on("TAVIK_USE_PYTHON_VAD", c.switch_value), where("TAVIK_SPEECH_VAD_SCRIPT", script);
        auto r = h.invoke_ordered("scan_speech_activity", {{"filePath", fixture("video_only.mp4")}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["method"], c.method) << c.body;
        if (c.reply_tail) {
            EXPECT_EQ(r->dump(), c.reply_tail);
        }
        const bool ran = std::string(c.switch_value) != "0" && std::string(c.switch_value) != " 1";
        EXPECT_EQ(fs::exists(args), ran) << c.switch_value;
        if (ran) {
            EXPECT_EQ(testing_support::read_file(args),
                      script + " --audio " + fixture("video_only.mp4") + " --max-duration-sec 1 --method auto\n");
        }
    }
    // A script path that names no file falls back to the default location, which holds none here.
    ScopedEnv on("TAVIK_USE_PYTHON_VAD", "1"), where("TAVIK_SPEECH_VAD_SCRIPT", work.path() + "/none.py");
    EXPECT_EQ(analysis::speech_vad_script_path(), std::nullopt);
    EXPECT_EQ((*scan(fixture("video_only.mp4")))["method"], "ffmpeg_silencedetect");
}

// What ffprobe says of the duration decides the decode limit, the script's duration and the cut.
TEST_F(ActivityScanTest, ProbedDuration) {
    const std::string script = work.path() + "/s.sh", args = work.path() + "/args";
    testing_support::write_file(script, "echo \"$@\" > '" + args + "'; echo '{}'\n");
    ScopedEnv on("TAVIK_USE_PYTHON_VAD", "1"), where("TAVIK_SPEECH_VAD_SCRIPT", script),
        python("TAVIK_FORCED_ALIGN_PYTHON", "/bin/sh");
    struct Case { const char* duration; const char* sent; };
    const Case cases[] = {
        {R"("N/A")", "600"},   // not a number: 600
        {"2.5", "2.5"},        // a JSON number is accepted
        {R"("7.25")", "7.25"}, // the usual text form
    };
    for (const auto& c : cases) {
        testing_support::FakePrograms fakes;
        fakes.add("ffprobe", std::string("echo '{\"streams\":[],\"format\":{\"duration\":") + c.duration + "}}'");
        auto r = scan(fixture("video_only.mp4"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["method"], "silero");
        EXPECT_NE(testing_support::read_file(args).find(std::string("--max-duration-sec ") + c.sent + " "), std::string::npos)
            << testing_support::read_file(args);
    }
    testing_support::FakePrograms fakes;
    fakes.add("ffprobe", R"(echo '{"streams":[],"format":{"duration":"0"}}')");
    auto measured = scan(fixture("four_voices.trm"), 1);
    ASSERT_TRUE(measured) << measured.error();
    EXPECT_NEAR((*measured)["duration_sec"].get<double>(), 8.0, 0.05) << "ffprobe's 0 gives way to the decoded length";
}

TEST_F(ActivityScanTest, SwitchReadsTheEnvironmentEachTime) {
    struct Case { const char* value; bool on; };
    const Case cases[] = {{"1", true}, {"TRUE", true}, {"Yes", true}, {"yes ", false}, {"on", false}, {"", false}};
    for (const auto& c : cases) {
        ScopedEnv v("TAVIK_USE_PYTHON_VAD", c.value);
        EXPECT_EQ(analysis::use_python_speech_vad(), c.on) << '"' << c.value << '"';
    }
}

// An imported MP3's activity-scan job stores the scan as the transcript's activity analysis.
TEST_F(ActivityScanTest, BackgroundJobStoresTheActivityJson) {
    store_fixtures::insert_transcript("t-mp3");
    auto& manager = *h.app().state<jobs::JobManager>();
    audio::spawn_activity_scan_background(h.app(), manager, "t-mp3", fixture("speech.mp3"));
    ASSERT_TRUE(manager.wait_until_idle(std::chrono::seconds(30)));
    auto list = manager.list_for_transcript("t-mp3");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(jobs::kind_wire_name(list[0].kind), "activityScan");
    EXPECT_EQ(list[0].status, jobs::JobStatus::Done);
    EXPECT_EQ(list[0].payload, (json{{"method", "earshot"}, {"ok", true}, {"stage", "activity_scan"}}));

    jobs::FfmpegGate gate;
    auto expected = analysis::scan_speech_activity_impl(fixture("speech.mp3"), std::nullopt, gate);
    ASSERT_TRUE(expected);
    const std::string text = store_fixtures::stored("t-mp3", "activity_analysis");
    EXPECT_EQ(text, *analysis::speech_activity_scan_to_activity_json(*expected));
    EXPECT_EQ(text.rfind(R"({"activityIntervals":[{"avgLevel":)", 0), 0u) << text;
    EXPECT_NE(text.find(R"(,"firstSpeechStart":0.2)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("scanMethod":"earshot","silencePeriods":[{"end":)"), std::string::npos) << text;
}

TEST_F(ActivityScanTest, FirstSpeechStartCommand) {
    // Speech from 0.5 s, later silences at ~3 and ~9 s: speech starts where the voice does, not at
    // the end of a later silence.
    auto r = h.invoke_ordered("detect_first_speech_start", {{"filePath", fixture("speech_silences.wav")}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->begin().key(), "first_speech_start");
    EXPECT_NEAR((*r)["first_speech_start"].get<double>(), 0.5, 0.1);
    EXPECT_EQ((*r)["scan_duration_sec"], 18.0);
    auto video = h.invoke("detect_first_speech_start", {{"filePath", fixture("video_only.mp4")}});
    ASSERT_TRUE(video) << video.error();
    EXPECT_EQ(*video, (json{{"first_speech_start", 0.0}, {"scan_duration_sec", 1.0}})) << "no audio: no silence lines, 0";
}

// Recorded human speech, one talker a microphone in turn, each microphone with its own room tone
// and its neighbour's cross-talk: each channel's scan finds its talker's turn, and a channel whose
// room is a 50 Hz hum (channel 2) or a faint hiss (channel 3) shows no speech before anyone speaks
// into or beside it.
TEST_F(ActivityScanTest, RecordedVoicesEachFoundOnTheirOwnChannel) {
    struct Case {
        int channel;
        double from, to;   // the talker's turn
        double quiet_until;  // no speech segment starts before this
    };
    const Case cases[] = {
        {0, 0.5, 3.5, 0.3},  // a reading; brown rumble under it
        {1, 4.5, 6.5, 0.3},  // card names on a hot microphone, which hears the reading 8 dB down as well
        {2, 9.0, 13.0, 8.5},   // numbers over a mains hum
        {3, 14.0, 16.0, 8.5},  // a command; hears the numbers 14 dB down
    };
    for (const auto& c : cases) {
        auto r = scan(fixture("recorded_voices.trm"), c.channel);
        ASSERT_TRUE(r) << r.error();
        const double middle = (c.from + c.to) / 2;
        bool found = false;
        for (const auto& s : (*r)["speech_segments"]) {
            EXPECT_GE(s["start"].get<double>(), c.quiet_until) << "channel " << c.channel << " " << s.dump();
            found = found || (s["start"].get<double>() < middle && s["end"].get<double>() > c.from);
        }
        EXPECT_TRUE(found) << "channel " << c.channel << " " << (*r)["speech_segments"].dump();
    }
}

// Audio that cannot be decoded gives no scan: a WAV whose format tag names no codec (ffprobe still
// reads a length from its sizes), and decoders that crash, print nothing and exit 0, or print
// without end. The failure carries the decoder's own words, never speech over the whole file.
TEST_F(ActivityScanTest, AudioThatIsNotDecodedIsNoScan) {
    const std::string unknown = work.path() + "/unknown_codec.wav";
    sh("sox -n -r 16000 -b 16 -c 1 '" + unknown + "' synth 20 sine 440");
    std::string bytes = testing_support::read_file(unknown);
    bytes[20] = '\x34';  // the format tag, 1 (PCM) before
    bytes[21] = '\x12';
    testing_support::write_file(unknown, bytes);
    auto undecodable = scan(unknown);
    ASSERT_FALSE(undecodable) << undecodable->dump();
    EXPECT_NE(undecodable.error().find("Decoder (codec none) not found"), std::string::npos) << undecodable.error();

    struct Case { const char* ffmpeg; const char* said; };
    const Case cases[] = {
        {"kill -SEGV $$", "ffmpeg ended with signal: 11 and printed nothing"},             // crashes
        {"exit 0", "ffmpeg ended with exit status: 0 and printed nothing"},                // decodes nothing, says success
        {"head -c 3000000000 /dev/zero", "ffmpeg printed more than 64 MiB and was cut off"},  // 3 GB of "samples"
    };
    for (const auto& c : cases) {
        testing_support::FakePrograms fakes;
        fakes.add("ffmpeg", c.ffmpeg);
        auto r = scan(fixture("speech.mp3"));
        ASSERT_FALSE(r) << c.ffmpeg << ": " << r->dump();
        EXPECT_NE(r.error().find(c.said), std::string::npos) << c.ffmpeg << ": " << r.error();
    }
}

// What ffprobe claims of the length never becomes the scan's: 1e308 s of a real recording give
// way to its decoded length, and a length that is none (negative, infinite) of a file that cannot
// be decoded fails the scan.
TEST_F(ActivityScanTest, ProbedLengthsThatAreNoLengths) {
    {
        testing_support::FakePrograms fakes;
        fakes.add("ffprobe", R"(echo '{"streams":[{"index":0,"codec_type":"audio","channels":1}],"format":{"duration":1e308}}')");
        auto r = scan(fixture("speech.mp3"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_LT((*r)["duration_sec"].get<double>(), 60) << r->dump();
    }
    for (const char* duration : {"-4", "\"-inf\"", "\"inf\""}) {
        testing_support::FakePrograms fakes;
        fakes.add("ffprobe", std::string(R"(echo '{"streams":[],"format":{"duration":)") + duration + "}}'");
        fakes.add("ffmpeg", "exit 1");
        auto r = scan(fixture("speech.mp3"));
        ASSERT_FALSE(r) << duration << ": " << r->dump();
        EXPECT_NE(r.error().find(" reports a duration of "), std::string::npos) << r.error();
    }
}
