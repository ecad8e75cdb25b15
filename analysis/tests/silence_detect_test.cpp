#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/activity_scan.hpp"
#include "analysis/silence_detect.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"

using analysis::SecondsRange;
using Ranges = std::vector<SecondsRange>;

namespace {
std::string start_line(const char* s) { return std::string("[silencedetect @ 0x1] silence_start: ") + s + "\n"; }
std::string end_line(const char* e) { return std::string("[silencedetect @ 0x1] silence_end: ") + e + " | silence_duration: 1\n"; }
}  // namespace

TEST(SilenceDetect, LogToRanges) {
    struct Case { std::string log; double duration; Ranges silence, speech; };
    const Case cases[] = {
        // The end line's text after "|" is cut off; speech follows the silence.
        {start_line("0") + end_line("42.5"), 600, {{0, 42.5}}, {{42.5, 600}}},
        {start_line("0") + end_line("10") + start_line("30") + end_line("40"), 60, {{0, 10}, {30, 40}}, {{10, 30}, {40, 60}}},
        // A gap of 0.05 s or less opens no speech range.
        {start_line("0") + end_line("10.0") + start_line("10.03") + end_line("20"), 20, {{0, 10}, {10.03, 20}}, {}},
        // An end without a start, and an end equal to its start, add nothing.
        {end_line("5") + start_line("8") + end_line("8"), 10, {}, {{0, 10}}},
        // Still open at the end: closed at the duration; at or after the duration: dropped.
        {start_line("50"), 60, {{50, 60}}, {{0, 50}}},
        {start_line("60"), 60, {}, {{0, 60}}},
        // No silence: one speech range, none over a duration of 0.
        {"size=N/A time=00:01:00\r\n", 60, {}, {{0, 60}}},
        {"", 0, {}, {}},
        // Lines whose numbers do not read are ignored; CRLF endings are fine.
        {"silence_start: x\r\nsilence_start: 2\r\nsilence_end: nope\r\nsilence_end: 4 | d\r\n", 10, {{2, 4}}, {{0, 2}, {4, 10}}},
        // Silences are sorted by start before speech is derived.
        {start_line("30") + end_line("40") + start_line("0") + end_line("10"), 60, {{0, 10}, {30, 40}}, {{10, 30}, {40, 60}}},
    };
    for (const auto& c : cases) {
        auto r = analysis::parse_ffmpeg_silencedetect(c.log, c.duration);
        EXPECT_EQ(r.silence, c.silence) << c.log;
        EXPECT_EQ(r.speech, c.speech) << c.log;
    }
    auto scan = analysis::speech_activity_from_ffmpeg_ranges(analysis::parse_ffmpeg_silencedetect(cases[0].log, 600), 600);
    EXPECT_EQ(analysis::speech_activity_scan_json(scan).dump(),
              R"({"speech_segments":[{"start":42.5,"end":600.0,"confidence":0.5}],"silence_periods":[{"start":0.0,"end":42.5}],)"
              R"("activity_intervals":[{"start":42.5,"end":600.0,"avg_level":0.5}],"first_speech_start":42.5,)"
              R"("duration_sec":600.0,"method":"ffmpeg_silencedetect"})");
}

// ffprobe and ffmpeg stand-ins: ffprobe prints the duration given; ffmpeg fails every run but
// silence detection's, so that nothing is measured or decoded and the first speech start comes
// from silence detection over ffprobe's span. That run records its arguments, prints the silence
// lines given and reports the whole span decoded.
TEST(SilenceDetect, FirstSpeechStartSpanAndSilences) {
    struct Case { const char* duration; const char* log; const char* span; double first; };
    const Case cases[] = {
        {"\"30.0\"", "", "30", 0},                                                     // a 30 s file scans 30 s
        {"\"7200\"", "", "600", 0},                                                    // at most 600 s
        {"\"0\"", "", "1", 0},                                                         // at least 1 s
        {"\"N/A\"", "", "600", 0},                                                     // unreadable: 600
        {"12.5", "", "12.5", 0},                                                       // a JSON number is accepted
        // The end of the opening silence, not that of a later one (which is no speech start).
        {"\"600\"", "silence_start: 0\nsilence_end: 42.5 | x\nsilence_start: 280\nsilence_end: 300 | x\n", "600", 42.5},
        // A recording that opens with speech starts at 0 though it has a silence later.
        {"\"600\"", "silence_start: 100\nsilence_end: 105 | x\n", "600", 0},
    };
    for (const auto& c : cases) {
        testing_support::FakePrograms fakes;
        fakes.add("ffprobe", std::string("echo '{\"streams\":[],\"format\":{\"duration\":") + c.duration + "}}'");
        fakes.add("ffmpeg", "case \"$*\" in *silencedetect*) ;; *) exit 1;; esac\n"
                            "echo \"$@\" > \"" + fakes.dir() + "/args\"; printf '" + c.log + "' >&2\n"
                            "awk \"BEGIN { printf \\\"out_time_us=%d\\\\n\\\", $6 * 1000000 }\"");
        jobs::FfmpegGate gate;
        auto r = analysis::detect_first_speech_start(gate, "/a.mp3");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->first_speech_start, c.first) << c.log;
        EXPECT_EQ(analysis::first_speech_result_json(*r).dump(),
                  fmt::format("{{\"first_speech_start\":{},\"scan_duration_sec\":{}}}",
                              platform::json(c.first).dump(), platform::json(r->scan_duration_sec).dump()));
        EXPECT_EQ(testing_support::read_file(fakes.dir() + "/args"),
                  std::string("-hide_banner -nostats -i /a.mp3 -t ") + c.span + " -af silencedetect=n=-50dB:d=2 -f null - -progress pipe:1\n");
    }
}

TEST(SilenceDetect, Failures) {
    jobs::FfmpegGate gate;
    {
        testing_support::FakePrograms fakes(testing_support::FakePrograms::Path::Only);
        fakes.add("ffprobe", "echo '{\"format\":{\"duration\":\"5\"}}'");
        auto r = analysis::detect_first_speech_start(gate, "/a.mp3");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().rfind("Failed to run ffmpeg silencedetect: Failed to execute ffmpeg: ", 0), 0u) << r.error();
        EXPECT_EQ(analysis::ffmpeg_silencedetect_scan(gate, "/a.mp3", 5).error(), r.error());
    }
    auto missing = analysis::detect_first_speech_start(gate, "/nowhere/a.mp3");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << "ffprobe's own text: " << missing.error();
}

TEST(SilenceDetect, RealRecording) {
    // speech 0.5-~2 s, silence, speech from 7 s, silence, speech from 14 s, silence to 18 s.
    jobs::FfmpegGate gate;
    auto scan = analysis::ffmpeg_silencedetect_scan(gate, testing_support::fixture("speech_silences.wav"), 18);
    ASSERT_TRUE(scan) << scan.error();
    EXPECT_EQ(scan->method, "ffmpeg_silencedetect");
    ASSERT_EQ(scan->speech_segments.size(), 3u);
    EXPECT_NEAR(scan->speech_segments[1].start, 7.0, 0.1);
    EXPECT_NEAR(scan->speech_segments[2].start, 14.0, 0.1);
}
