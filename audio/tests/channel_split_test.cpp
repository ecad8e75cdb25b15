/*
 * Tests the command that splits a recording into one MP3 per channel plus a mix, from the probe
 * through the ffmpeg runs to the stored row and the jobs that follow. A split measures the
 * channels while encoding them, derives gains from the levels, and replaces the plain mix with a
 * remix when the gains call for it. SplitTest runs the real programs unless a test installs fakes;
 * FakeSplitTest scripts both programs and reads the runs back from a log. Both share a private
 * home, a temporary folder and one harness, and wait for background jobs before these go away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <fmt/format.h>
#include <map>
#include <regex>
#include <signal.h>
#include <thread>

#include "audio/background_jobs.hpp"
#include "audio/channel_levels.hpp"
#include "audio/channel_split.hpp"
#include "audio/split_dir.hpp"
#include "audio/split_persist.hpp"
#include "audio/tests/audio_checks.hpp"
#include "audio/tests/split_fakes.hpp"
#include "jobs/job_manager.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace audio_testing;
using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::stored;
using testing_support::fixture;
using testing_support::FakePrograms;

namespace {
// In alphabetical order, because the tests compare it element by element with what keys_of reads
// from the reply. A field added to the record has to be inserted at its sorted place.
const std::vector<std::string> kRecordKeys = {
    "all", "asrMixNormalized", "channelAnalysis", "channelCount", "channelLayout", "channelWavs", "channels", "dir",
    "duration", "ffmpegPassCount", "primaryChannel", "probe", "splitDurationMs", "splitMode", "suggestedAsrMixGains"};

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// A file that does not exist reads as no lines rather than as an error. Tests rely on this: a log
// that was never written means that ffmpeg was never run.
std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// four_voices.trm with channel 1 thirty dB below the others: in the source it would count as silent.
std::string make_quiet_trm(const std::string& dir) {
    // A factor of 0.03 is 20*log10(0.03), about -30.5 dB. The container is named with -f mp4
    // because ffmpeg cannot tell it from the extension .trm. The result is checked with EXPECT,
    // since the ASSERT macros cannot be used in a function that returns a value.
    const std::string quiet = dir + "/quiet.trm";
    EXPECT_TRUE(jobs::ffmpeg_command({"-nostdin", "-loglevel", "error", "-i", fixture("four_voices.trm"), "-af",
                                      "pan=4.0|c0=0.03*c0|c1=c1|c2=c2|c3=c3", "-c:a", "aac", "-f", "mp4", quiet})
                    .status()
                    ->success());
    return quiet;
}

// What the split used to run, one ffmpeg process after the other: the single pass writing every
// file, then volumedetect on each channel file. Answers the level entries.
json single_pass_levels(const std::string& trm, int channels, double duration, const std::string& out) {
    // Each chain ends in its own label and a semicolon, and the mix chain closes the graph. For
    // two channels this gives chain0[ch0];chain1[ch1];mix[mix], with every label mapped to a file
    // below. Labels count from 0, file names from 1.
    std::string graph;
    for (int i = 0; i < channels; ++i) graph += audio::split_channel_chain(i, duration) + fmt::format("[ch{}];", i);
    graph += audio::split_mix_chain(channels, duration) + "[mix]";
    platform::Command pass = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", trm, "-filter_complex", graph});
    for (int i = 0; i < channels; ++i)
        pass.args({"-map", fmt::format("[ch{}]", i), "-c:a", "libmp3lame", "-q:a", "2", fmt::format("{}/ch{}.mp3", out, i + 1)});
    pass.args({"-map", "[mix]", "-c:a", "libmp3lame", "-q:a", "2", out + "/all_mix.mp3"});
    EXPECT_TRUE(pass.status()->success());
    json entries = json::array();
    for (int k = 1; k <= channels; ++k) {
        // The level is read from the finished MP3, so it includes what the encoder did to the
        // sound. The split measures before encoding, which is why MatchesTheSinglePass compares
        // levels with a tolerance.
        auto run = jobs::ffmpeg_command({"-i", fmt::format("{}/ch{}.mp3", out, k), "-af", "volumedetect", "-f", "null", "-"}).output();
        const double mean = jobs::parse_volumedetect_value(run->stderr_bytes, "mean_volume");
        // The entries have the same fields as channelAnalysis, so that primary_channel_of and
        // compute_asr_mix_gains_from_analysis can be run on them as they are.
        entries.push_back({{"assessment", audio::assess_channel_level(mean)}, {"channel", k},
                           {"peak_db", jobs::parse_volumedetect_value(run->stderr_bytes, "max_volume")}, {"rms_db", mean}});
    }
    return entries;
}

// The home and the temporary folder are declared before the harness, so they are in place when it
// is built and go away after it. Tests that need a transcript row insert it themselves; without
// one, a split for that id fails.
class SplitTest : public ::testing::Test {
protected:
    // With no delay the peaks jobs are due at once, so waiting for the manager to become idle does
    // not also wait out kPeakJobDelay.
    void SetUp() override { audio::set_peak_job_delay(std::chrono::milliseconds(0)); }
    // Runs before the members are destroyed, so that no job is left working in a folder that is
    // being removed. The delay is set outside the fixture and would carry over to other tests if
    // it were not put back.
    void TearDown() override {
        EXPECT_TRUE(manager().wait_until_idle(std::chrono::seconds(30)));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    jobs::JobManager& manager() { return *h.app().state<jobs::JobManager>(); }
    std::string split_base(const std::string& id) const { return home.path() + "/.local/share/Kestrin/" + id + "/trm_split"; }
    Result<json> split(const json& args) { return h.invoke("split_audio_channels", args); }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};

// A split of a fixture with fakes in place of ffmpeg and ffprobe: outputs are empty files.
class FakeSplitTest : public SplitTest {
protected:
    // May be called again within a test to change the replies; the log path stays the same.
    // Earlier lines then remain in the log, so tests that count runs case by case remove it first.
    void use(const json& probe, FakeFfmpeg ffmpeg = {}) {
        install_fake_ffprobe(programs, probe);
        install_fake_ffmpeg(programs, log, ffmpeg);
    }
    std::vector<std::string> runs() const { return lines_of(log); }

    // Has to come before the log, whose initial value asks it for its folder: members are built in
    // the order of declaration.
    FakePrograms programs;
    std::string log = programs.dir() + "/ffmpeg.log";
};
}  // namespace

TEST_F(SplitTest, FourChannelTrmForATranscript) {
    insert_transcript("t-split");
    // The id is padded with a space and a tab on purpose. The folder and the row checked below
    // both belong to the trimmed id.
    auto r = split({{"filePath", fixture("four_voices.trm")}, {"transcriptId", " t-split\t"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(keys_of(*r), kRecordKeys);

    const std::string dir = (*r)["dir"];
    EXPECT_EQ(fs::path(dir).parent_path(), fs::canonical(split_base("t-split")));
    // The folder is named after the recording's stem, followed by 16 hex digits that depend on its
    // path; SplitFolderNames has exact examples.
    EXPECT_TRUE(std::regex_match(fs::path(dir).filename().string(), std::regex("four_voices_[0-9a-f]{16}")));
    EXPECT_EQ((*r)["all"], dir + "/all_mix.mp3");
    EXPECT_EQ((*r)["channels"], (json{dir + "/ch1.mp3", dir + "/ch2.mp3", dir + "/ch3.mp3", dir + "/ch4.mp3"}));
    for (const auto& f : (*r)["channels"]) EXPECT_EQ(channels_of(f), 1) << f;
    EXPECT_EQ(channels_of((*r)["all"]), 1);
    EXPECT_NEAR(duration_of((*r)["all"]), 8.0, 0.1);
    // A remix is written under this name and then moved over the mix, so the file must be gone
    // whether or not a remix took place.
    EXPECT_FALSE(fs::exists(dir + "/all_mix_asr_tmp.mp3"));

    EXPECT_EQ((*r)["channelCount"], 4);
    EXPECT_EQ((*r)["channelLayout"], "4.0");
    EXPECT_EQ((*r)["channelWavs"], json::array());
    EXPECT_EQ((*r)["splitMode"], "single-pass-mp3");
    EXPECT_EQ((*r)["probe"], *jobs::ffprobe_audio(fixture("four_voices.trm")));
    EXPECT_NEAR((*r)["duration"].get<double>(), 8.0, 0.1);
    // The count is one per channel plus one for the mix, here 4 + 1 = 5, and one more for a remix
    // that succeeded. It is not the number of processes: two channels share one, so four channels
    // and a mix take three.
    EXPECT_EQ((*r)["ffmpegPassCount"], (*r)["asrMixNormalized"].get<bool>() ? 6 : 5);
    EXPECT_EQ(keys_of((*r)["suggestedAsrMixGains"]), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ((*r)["channelAnalysis"].size(), 4u);

    // Stored as the transcript's playback.
    EXPECT_EQ(stored("t-split", "channel_files"), platform::dump_json(audio::channel_files_from_split(*r)));
    // Playback starts from the mix, not from one of the channel files.
    EXPECT_EQ(stored("t-split", "file_url"), (*r)["all"]);
    EXPECT_NEAR(std::stod(stored("t-split", "duration")), 8.0, 0.1);

    // Channel peaks, mix peaks and the activity scan follow; both peaks jobs fill their columns.
    ASSERT_TRUE(manager().wait_until_idle(std::chrono::seconds(30)));
    auto jobs = manager().list_for_transcript("t-split");
    // A multiset, because two jobs of the kind peaks are expected and a set would merge them into
    // one.
    std::multiset<std::string> kinds;
    for (const auto& j : jobs) {
        kinds.insert(std::string(jobs::kind_wire_name(j.kind)));
        if (j.kind == jobs::JobKind::Peaks) {
            EXPECT_EQ(j.payload, (json{{"ok", true}, {"stage", "peaks"}})) << j.payload.dump();
        }
    }
    EXPECT_NE(stored("t-split", "channel_peaks_json"), "NULL");
    EXPECT_EQ(kinds, (std::multiset<std::string>{"activityScan", "peaks", "peaks"}));
}

TEST_F(SplitTest, RecordingsOfFewerChannelsOrUnevenLevels) {
    testing_support::TempDir work;
    const std::string two = work.path() + "/Two.TRM";
    fs::copy_file(fixture("two_channel.trm"), two);
    const std::string quiet = make_quiet_trm(work.path());
    // Guards the test's own input: channel 0 must measure as silent before the split. Otherwise
    // the third case would not show that the level is judged after the filters have raised it.
    ASSERT_LT(channel_mean_db(quiet, 0, 8), -55.0);

    struct Case { std::string path; std::vector<const char*> assessments; bool remixed; };
    const Case cases[] = {
        {two, {"active", "active", "silent", "silent"}, false},  // ".TRM" of two channels: still four files
        {fixture("channel_silent.trm"), {"active", "active", "silent", "active"}, false},  // a silent channel keeps unity
        {quiet, {"weak", "active", "active", "active"}, true},  // the cleanup lifts it to weak; its gain 2 remixes
    };
    for (const auto& c : cases) {
        auto r = split({{"filePath", c.path}});
        ASSERT_TRUE(r) << c.path << ": " << r.error();
        ASSERT_EQ((*r)["channels"].size(), 4u) << c.path;
        for (const auto& f : (*r)["channels"]) EXPECT_TRUE(fs::exists(f.get<std::string>())) << f;
        // The list and the gain keys count from 0, while the channel field inside an entry counts
        // from 1. A silent channel is given a gain of 1, so that its noise is not raised in the
        // mix.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ((*r)["channelAnalysis"][i]["assessment"], c.assessments[i]) << c.path << " ch" << i + 1;
            if (std::string(c.assessments[i]) == "silent") {
                EXPECT_EQ((*r)["suggestedAsrMixGains"][std::to_string(i)], 1.0);
            }
        }
        if (c.remixed) {
            // The quiet channel is so far below the loudest that its gain reaches the cap of 2.
            // Being more than 0.02 away from 1, that gain alone is enough to ask for the remix.
            EXPECT_EQ((*r)["suggestedAsrMixGains"]["0"], 2.0) << c.path;
            EXPECT_TRUE((*r)["asrMixNormalized"]) << c.path;
            EXPECT_EQ((*r)["ffmpegPassCount"], 6) << c.path;
        }
    }
}

TEST_F(FakeSplitTest, ChannelCountLayoutAndDurationFromTheProbe) {
    struct Case { const char* file; json probe; int channels; const char* layout; double duration; bool four_way_mix; };
    // A valid probe reply whose only stream is video. The duration sits in the format section, so
    // it is still known although there is no audio stream to count channels from.
    const json video_only{{"streams", {{{"index", 0}, {"codec_type", "video"}}}}, {"format", {{"duration", "3.000000"}}}};
    const Case cases[] = {
        {"a.TRM", probe_reply(2, "8.000000", "stereo"), 4, "stereo", 8.0, true},  // TRM in capitals: forced to 4
        {"b.trm", probe_reply(0, "8.000000"), 4, "", 8.0, true},                 // no channels reported: 4
        {"c.trm", probe_reply(6, 8.5, "5.1"), 6, "5.1", 8.5, false},              // more than 4 are kept; numeric duration
        {"d.mp3", probe_reply(2, "3.500000", "stereo"), 2, "stereo", 3.5, false}, // stereo MP3: two files, aformat mix
        {"e.mp3", video_only, 1, "", 3.0, false},                                  // no audio stream: one channel
        {"f.mp3", probe_reply(2, "N/A", nullptr), 2, "", 0.0, false},             // unreadable duration and no layout
        {"g.mp3", probe_reply("2", "3.0"), 1, "", 3.0, false},                    // channels as text: one channel
    };
    for (const auto& c : cases) {
        use(c.probe);
        // Starts each case with an empty log, so that the runs read below belong to this file
        // alone.
        fs::remove(log);
        auto r = split({{"filePath", std::string("/in/") + c.file}});
        ASSERT_TRUE(r) << c.file << ": " << r.error();
        EXPECT_EQ((*r)["channelCount"], c.channels) << c.file;
        EXPECT_EQ((*r)["channels"].size(), std::size_t(c.channels)) << c.file;
        EXPECT_EQ((*r)["channelLayout"], c.layout) << c.file;
        EXPECT_EQ((*r)["duration"], c.duration) << c.file;
        auto runs = this->runs();
        ASSERT_FALSE(runs.empty());
        // The mix starts after the channel processes have ended, so it is the last run. This holds
        // only because the fake's default levels lead to no remix, which would come after it.
        const std::string mix_run = runs.back();
        std::string all;
        for (const auto& run : runs) all += run + "\n";
        // Only a recording treated as exactly four channels gets the equal mix of a quarter each.
        // Two or six channels are brought down to mono by aformat instead, even when the file is a
        // .trm, as c.trm shows.
        EXPECT_EQ(mix_run.find("0.25*c0+0.25*c1+0.25*c2+0.25*c3") != std::string::npos, c.four_way_mix) << mix_run;
        EXPECT_EQ(mix_run.find("aformat=sample_rates=44100:channel_layouts=mono") != std::string::npos, !c.four_way_mix);
        // A fade-out is placed by its distance from the end. With an unreadable duration, taken as
        // 0, there is no end to count from and the filter is left out.
        EXPECT_EQ(all.find("afade=t=out") != std::string::npos, c.duration > 0.6) << "no fade-out for unknown length";
        // The last label is one less than the channel count: six channels end with [ch5]. Finding
        // it mapped shows that the graph covers the channels up to the last one.
        EXPECT_TRUE(all.find(" -map [ch" + std::to_string(c.channels - 1) + "] ") != std::string::npos) << all;
    }
}

// A probe claiming more channels than any recorder writes is refused before anything is built
// for each channel: no graph, no file, no run.
TEST_F(FakeSplitTest, AbsurdChannelCountsAreRefused) {
    // 65 is the first count over the limit. The other two are the largest signed 32-bit and
    // unsigned 64-bit values; the last would turn into -1 if it were squeezed into a signed type,
    // and so slip under the limit.
    for (const json& channels : {json(65), json(2147483647), json(std::uint64_t(18446744073709551615u))}) {
        use(probe_reply(channels, "8.000000"));
        auto r = split({{"filePath", "/in/x.wav"}});
        ASSERT_FALSE(r) << channels;
        // The message repeats the count exactly as the probe gave it, so it must not be narrowed
        // before it is printed.
        EXPECT_EQ(r.error(), "/in/x.wav reports " + channels.dump() + " channels; at most 64 can be handled");
        EXPECT_TRUE(runs().empty()) << channels;
    }
}

TEST_F(FakeSplitTest, TheChannelAndMixRuns) {
    use(probe_reply(4, "3600.000000", "4.0"));
    auto r = split({{"filePath", "/in/hearing.trm"}});
    ASSERT_TRUE(r) << r.error();
    const std::string dir = (*r)["dir"];
    // Both fade-outs start 0.3 s before the end: 3600 - 0.3 = 3599.7. They differ in length, 0.2 s
    // for a channel and 0.25 s for the mix. The text stops inside the label after asplit, where
    // the channel number follows.
    const std::string chain = ",highpass=f=80,alimiter=limit=0.95,dynaudnorm=f=75:g=15,afade=t=in:st=0:d=0.2,"
                              "afade=t=out:st=3599.7:d=0.2,asplit[ch";
    // Builds the expected arguments of one process, which handles two neighbouring channels.
    // channel_run(2) covers c2 and c3 and writes partial_ch3 and partial_ch4. asplit sends the
    // filtered sound two ways, to the encoder and to the meter, so one decoding serves both;
    // anullsink swallows what leaves the meter.
    auto channel_run = [&](int first) {
        std::string run = "-hide_banner -nostats -loglevel info -y -i /in/hearing.trm -filter_complex ";
        for (int i = first; i < first + 2; ++i)
            run += fmt::format("{}[0:a]pan=mono|c0=c{}{}{}][level{}];[level{}]volumedetect@ch{},anullsink", i == first ? "" : ";",
                               i, chain, i, i, i, i + 1);
        for (int i = first; i < first + 2; ++i)
            run += fmt::format(" -map [ch{}] -c:a libmp3lame -q:a 2 {}/partial_ch{}.mp3", i, dir, i + 1);
        return run;
    };
    auto runs = this->runs();
    ASSERT_EQ(runs.size(), 3u) << "two channel processes, then the mix";
    // Only the first two lines are sorted, since either half may be logged first. The mix has to
    // stay third, because its place in the order is part of what is tested.
    std::sort(runs.begin(), runs.begin() + 2);  // the two halves run at once
    EXPECT_EQ(runs[0], channel_run(0));
    EXPECT_EQ(runs[1], channel_run(2));
    // The mix reads the recording itself, not the channel files, so it has none of the clean-up
    // filters. It too is written under a partial name first.
    EXPECT_EQ(runs[2], "-hide_banner -loglevel error -y -i /in/hearing.trm -filter_complex "
                       "[0:a]pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3,afade=t=in:st=0:d=0.25,afade=t=out:st=3599.7:d=0.25[mix]"
                       " -map [mix] -c:a libmp3lame -q:a 2 " + dir + "/partial_all_mix.mp3");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"all_mix.mp3", "ch1.mp3", "ch2.mp3", "ch3.mp3", "ch4.mp3"}))
        << "every file moved into place";
    // In double arithmetic 2.2 - 0.3 is not 1.9 but 1.9000000000000001. Printing fewer digits
    // would change the filter text, and with it possibly the sample at which the fade begins.
    EXPECT_NE(audio::split_channel_chain(0, 2.2).find("afade=t=out:st=1.9000000000000001:d=0.2"), std::string::npos)
        << "the fade-out start in its shortest exact form";
}

TEST_F(FakeSplitTest, LevelsDecideTheRemix) {
    struct Case {
        int channels;
        std::vector<FakeLevel> levels;
        bool remix_succeeds;
        int passes;
        bool normalized;
        int primary;
        const char* remix_graph;  // the remix run's graph, or null when none runs
    };
    // A gain is 10^(difference to the loudest / 20), capped at 2. At -26 against -20 that is
    // 10^0.3 = 1.9953; at -40 it would be 10 and becomes 2; -60 is silent and keeps 1. In the
    // second case -20.1 gives 1.0116, within 0.02 of 1, so nothing is remixed. Equal levels make
    // the later channel primary, hence 4 there.
    const Case cases[] = {
        // the worked example: remix with the four gains
        {4, {{"-20.0"}, {"-26.0"}, {"-40.0"}, {"-60.0"}}, true, 6, true, 1,
         "[0:a]pan=mono|c0=c0,volume=1.0000[ch0];[0:a]pan=mono|c0=c1,volume=1.9953[ch1];"
         "[0:a]pan=mono|c0=c2,volume=2.0000[ch2];[0:a]pan=mono|c0=c3,volume=1.0000[ch3];"
         "[ch0][ch1][ch2][ch3]amix=inputs=4:duration=longest:normalize=0[out]"},
        // levels alike: no remix
        {4, {{"-20.0"}, {"-20.0"}, {"-20.1"}, {"-20.0"}}, true, 5, false, 4, nullptr},
        // a failed remix keeps the plain mix and counts no pass
        {4, {{"-20.0"}, {"-30.0"}, {"-20.0"}, {"-20.0"}}, false, 5, false, 4, ""},
        // every channel silent: unity, no remix
        {4, {{"-inf"}, {"-91.0"}, {"-70.0"}, {"-55.0"}}, true, 5, false, 4, nullptr},
        // one channel never remixes
        {1, {{"-50.0"}}, true, 2, false, 1, nullptr},
    };
    for (const auto& c : cases) {
        // The two flags say whether the remix succeeds and whether the channel processes do. Here
        // the latter always succeed, so a difference in the result comes from the levels or from
        // the remix.
        use(probe_reply(c.channels, "5.000000"), {c.levels, c.remix_succeeds, true});
        fs::remove(log);
        auto r = split({{"filePath", "/in/x.wav"}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["ffmpegPassCount"], c.passes) << r->dump();
        EXPECT_EQ((*r)["asrMixNormalized"], c.normalized) << r->dump();
        EXPECT_EQ((*r)["primaryChannel"], c.primary) << r->dump();
        // Recognised by amix, which the plain mix does not use: that one is built with pan or
        // aformat.
        std::string remix_run;
        for (const auto& run : runs())
            if (run.find("amix=inputs") != std::string::npos) remix_run = run;
        if (!c.remix_graph) {
            EXPECT_EQ(remix_run, "");
            continue;
        }
        const std::string dir = (*r)["dir"];
        if (*c.remix_graph) {
            // The remix goes back to the recording and applies the gains to its raw channels. It
            // is written beside the mix, so the plain one stays usable until the remix is
            // complete.
            EXPECT_EQ(remix_run, std::string("-hide_banner -loglevel error -y -i /in/x.wav -filter_complex ") + c.remix_graph +
                                     " -map [out] -c:a libmp3lame -q:a 2 " + dir + "/all_mix_asr_tmp.mp3");
        }
        EXPECT_FALSE(fs::exists(dir + "/all_mix_asr_tmp.mp3")) << "moved over the mix, or removed when the remix failed";
    }
}

TEST_F(FakeSplitTest, NoChannelsMeansNoMeasurement) {
    // The extension matters: the same count of 0 in a .trm is raised to four channels, while a
    // .wav keeps 0 and gets only the mix. The pass count is then 0 + 1, and the gains still hold
    // one entry of 1.
    use(probe_reply(0, "2.000000"));
    auto r = split({{"filePath", "/in/zero.wav"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["channels"], json::array());
    EXPECT_EQ((*r)["channelAnalysis"], json::array());
    EXPECT_EQ((*r)["primaryChannel"], 1);
    EXPECT_EQ((*r)["suggestedAsrMixGains"], (json{{"0", 1.0}}));
    EXPECT_EQ((*r)["ffmpegPassCount"], 1);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SplitTest, FailuresStoreNothing) {
    insert_transcript("t-fail");
    // Prepend leaves the installed programs reachable behind the fakes. The first case depends on
    // that: nothing has been added yet, so the real ffprobe rejects the junk file.
    FakePrograms none(FakePrograms::Path::Prepend);
    struct Case { std::function<void()> arrange; std::string file; std::string error; };
    // The order matters, because a fake ffmpeg installed by one case stays until the next one
    // replaces it. ffprobe is real in all three. In the last case channel 3 has an empty level,
    // for which the fake prints no reading although it exits normally.
    const Case cases[] = {
        {[] {}, fixture("junk.trm"), jobs::ffprobe_audio(fixture("junk.trm")).error()},  // the probe's text unchanged
        {[&] { install_fake_ffmpeg(none, none.dir() + "/log", {{}, true, false}); }, fixture("four_voices.trm"),
         "ffmpeg single-pass channel split exited with error"},
        // channel processes that print no level reading: no guess that the channels are silent
        {[&] { install_fake_ffmpeg(none, none.dir() + "/log", {{{"-20.0"}, {"-20.0"}, {}, {"-20.0"}}, true, true}); },
         fixture("four_voices.trm"), "Cannot read the level of channel 3: ffmpeg printed no volumedetect reading"},
    };
    for (const auto& c : cases) {
        c.arrange();
        // Asking for the path also creates the folder, so it is done before the split, which then
        // has to remove it. Asking again after the failure would bring the folder back and defeat
        // the check below.
        const std::string split_dir = *audio::trm_split_working_dir("t-fail", c.file);
        auto r = split({{"filePath", c.file}, {"transcriptId", "t-fail"}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(stored("t-fail", "channel_files"), "NULL");
        EXPECT_EQ(stored("t-fail", "file_url"), "NULL");
        EXPECT_FALSE(fs::exists(split_dir)) << "a failed split leaves no file and no empty folder: " << c.error;
    }
    EXPECT_TRUE(manager().list_for_transcript("t-fail").empty());
}

TEST_F(SplitTest, FfmpegThatCannotStart) {
    // Only the fakes can be found, and ffprobe is among them. Probing therefore works and the
    // split gets as far as starting ffmpeg, which does not exist here.
    FakePrograms only(FakePrograms::Path::Only);
    install_fake_ffprobe(only, probe_reply(4, "5.000000"));
    auto r = split({{"filePath", "/in/x.trm"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ffmpeg single-pass split failed: Failed to execute ffmpeg: No such file or directory (os error 2)");
    EXPECT_EQ(core_files_in(tmp.path()), std::vector<std::string>{}) << "no empty temporary folder is left";
}

// A recording renamed over, or rewritten, while it is split gives no files of two recordings: the
// split fails and keeps nothing.
TEST_F(FakeSplitTest, ARecordingReplacedDuringItsSplitFailsIt) {
    // The levels are alike, so no remix takes part and the change of the source is the only reason
    // to fail.
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-20.0"}, {"-20.0"}, {"-20.0"}}});
    insert_transcript("t-swap");
    // Unlike in most of these tests the source has to be a real file, because it is renamed over
    // or appended to while the split is running.
    const std::string source = tmp.path() + "/hearing.trm", other = tmp.path() + "/other.trm";
    struct Case { const char* change; };
    // The script runs for each ffmpeg process of a split. The test for the other file keeps a
    // later process from moving a file that is already gone; a failed test does not stop the
    // script, as exec is on the next line.
    const Case cases[] = {
        {"[ -e '{other}' ] && mv '{other}' '{source}'"},  // another recording renamed over it
        {"echo more >> '{source}'"},                        // the same file rewritten
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        testing_support::write_file(source, "the first recording");
        testing_support::write_file(other, "another recording");
        std::string change = std::regex_replace(std::regex_replace(c.change, std::regex("\\{other\\}"), other),
                                                std::regex("\\{source\\}"), source);
        // This ffmpeg is found before the fixture's fake, changes the source, and then hands over
        // to that fake. The fake is started by its full path, since a search by name would find
        // this script again and never end.
        FakePrograms replacing;
        replacing.add("ffmpeg", change + "\nexec '" + programs.dir() + "/ffmpeg' \"$@\"");
        auto r = split({{"filePath", source}, {"transcriptId", "t-swap"}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), source + " was replaced or changed while it was being split; nothing was kept");
        // Asking for the path creates the folder anew, so only the missing mix can be checked
        // here, not a missing folder.
        EXPECT_FALSE(fs::exists(*audio::trm_split_working_dir("t-swap", source) + "/all_mix.mp3"));
        EXPECT_EQ(stored("t-swap", "channel_files"), "NULL");
    }
    fs::remove(other);
}

// A split for a transcript deleted meanwhile, by the command or by the import's job, stores
// nothing, fails, and leaves no folder under the deleted id.
TEST_F(FakeSplitTest, ASplitForADeletedTranscriptFailsAndRemovesWhatItWrote) {
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-20.0"}, {"-20.0"}, {"-20.0"}}});
    // This is the transcript's own folder, one level above trm_split. Checking it shows that the
    // parents made for the split are removed as well, not just the innermost folder.
    const std::string folder = home.path() + "/.local/share/Kestrin/t-gone";
    // The id was never inserted, which to the split looks the same as a row deleted while it was
    // running: the row is not there when the result is to be stored.
    auto by_command = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-gone"}});
    ASSERT_FALSE(by_command);
    EXPECT_EQ(by_command.error(), "Transcript not found: t-gone");
    EXPECT_FALSE(fs::exists(folder));

    // The background split has no caller to answer, so the same message appears in the payload of
    // its job. That job is the only one listed, which shows that no peaks or activity jobs were
    // started after the failure.
    audio::spawn_trm_channel_split_background(h.app(), manager(), "t-gone", "/in/x.trm");
    ASSERT_TRUE(manager().wait_until_idle(std::chrono::seconds(30)));
    const auto jobs = manager().list_for_transcript("t-gone");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, jobs::JobStatus::Failed);
    EXPECT_EQ(jobs[0].payload["error"], "Transcript not found: t-gone");
    EXPECT_FALSE(fs::exists(folder));
}

// Without a transcript the split writes to the shared temporary folder: its folder and files are
// the owner's only.
TEST_F(FakeSplitTest, ASplitWithoutATranscriptIsPrivate) {
    use(probe_reply(2, "5.000000"), {{{"-20.0"}, {"-20.0"}}});
    auto r = split({{"filePath", "/in/x.wav"}});
    ASSERT_TRUE(r) << r.error();
    // Masking with perms::all keeps the read, write and execute bits and drops special ones such
    // as setgid, which a folder may inherit from its parent.
    auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
    EXPECT_EQ(mode((*r)["dir"]), fs::perms::owner_all);
    for (const std::string& file : {(*r)["channels"][0].get<std::string>(), (*r)["channels"][1].get<std::string>(),
                                   (*r)["all"].get<std::string>()})
        EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write) << file;
}

TEST_F(FakeSplitTest, TranscriptIdAndSkipPersist) {
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-20.0"}, {"-20.0"}, {"-20.0"}}});
    insert_transcript("t-skip");
    // skipPersist affects the row and the jobs after it, not the place of the files: the folder is
    // still the transcript's own.
    auto skipped = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-skip"}, {"skipPersist", true}});
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(keys_of(*skipped), kRecordKeys) << "the record is still returned";
    EXPECT_EQ(fs::path((*skipped)["dir"].get<std::string>()).parent_path(), fs::canonical(split_base("t-skip")));
    EXPECT_EQ(stored("t-skip", "channel_files"), "NULL");

    // The id consists of spaces and a no-break space. Trimming has to know the latter too; the id
    // then counts as not given, and the split uses a temporary folder instead of failing.
    auto blank = split({{"filePath", "/in/x.trm"}, {"transcriptId", " \u00a0 "}});
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(fs::path((*blank)["dir"].get<std::string>()).parent_path(), fs::canonical(tmp.path()));
    EXPECT_TRUE(fs::path((*blank)["dir"].get<std::string>()).filename().string().starts_with("tavik_channels_"));
    EXPECT_TRUE(manager().list_for_transcript("t-skip").empty());

    // A store that cannot be opened: the split still answers its full record.
    fs::remove(home.path() + "/.local/share/Kestrin/tavik.db");
    // A folder now stands where the database file was, so the store cannot be opened. This is
    // treated differently from a missing transcript: the files are complete and the caller still
    // gets them, even though nothing is recorded.
    fs::create_directories(home.path() + "/.local/share/Kestrin/tavik.db/x");
    auto unstored = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-skip"}});
    ASSERT_TRUE(unstored) << unstored.error();
    EXPECT_EQ(keys_of(*unstored), kRecordKeys);
}

TEST_F(FakeSplitTest, GoldenRunSlimsTheReplyButStoresTheFullRecord) {
    testing_support::ScopedEnv golden("TAVIK_GOLDEN_MODE", "run");
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-20.0"}, {"-20.0"}, {"-20.0"}}});
    insert_transcript("t-golden");
    auto r = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-golden"}});
    ASSERT_TRUE(r) << r.error();
    // Four of the fifteen fields are left out: channelAnalysis, channelWavs, probe and
    // suggestedAsrMixGains.
    EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"all", "asrMixNormalized", "channelCount", "channelLayout", "channels",
                                                     "dir", "duration", "ffmpegPassCount", "primaryChannel",
                                                     "splitDurationMs", "splitMode"}));
    // The channel analysis is missing from the reply but present in the row, so the row must be
    // written from the record before it is slimmed.
    auto files = platform::parse_json(stored("t-golden", "channel_files"));
    ASSERT_TRUE(files);
    EXPECT_EQ((*files)["channelAnalysis"].size(), 4u);
    EXPECT_EQ(stored("t-golden", "file_url"), (*r)["all"]);
    EXPECT_TRUE(manager().list_for_transcript("t-golden").empty()) << "no background job in a golden run";
}

TEST_F(SplitTest, SplitFolderNames) {
    auto dir = [](const std::string& id, const std::string& path) { return fs::path(*audio::trm_split_working_dir(id, path)); };
    struct Case { std::string path; std::string folder; };
    // The hashes are written out because the names have to stay the same from run to run. With
    // another hash, a recording that was split before would be given a second folder.
    const Case cases[] = {
        {"/a/Hearing 12 \u2013 Day 1.final.trm", "Hearing_12___Day_1_final_1387875be2baf6ad"},  // spaces, dash, dot
        {"/data/court/x.TRM", "x_2e517170e650dc86"},                                           // hash of the path as given
        {"", "trm_30406ea523c53def"},                                                          // no file name
    };
    for (const auto& c : cases) {
        // Getting the path is enough to make the folder, as the check for a directory shows.
        // Callers that only want the name therefore leave an empty folder behind.
        fs::path d = dir("t-1", c.path);
        EXPECT_EQ(d.filename(), c.folder) << c.path;
        EXPECT_EQ(d.parent_path(), fs::canonical(split_base("t-1")));
        EXPECT_TRUE(fs::is_directory(d));
    }
    EXPECT_EQ(dir("t-1", "/a/x.trm"), dir("t-1", "/a/x.trm")) << "one recording, one folder";
    EXPECT_NE(dir("t-1", "/a/x.trm"), dir("t-1", "/b/x.trm")) << "same name in other folders";
    const std::string long_name = std::string(100, 'a') + ".trm";
    // 80 characters of stem, an underscore and 16 hex digits make 97. The hash is not shortened,
    // so long names that begin alike still get folders of their own.
    EXPECT_EQ(dir("t-1", "/a/" + long_name).filename().string().size(), 80u + 1 + 16) << "the stem is cut to 80";
    EXPECT_EQ(audio::split_folder_stem("/x/\u00e9t\u00e9 \u00e0 l'audience.trm"), "_t____l_audience") << "one _ per character";
    // The id becomes part of a path, so one that would lead out of the store's folder is refused
    // with an error instead of being cleaned up.
    EXPECT_EQ(audio::trm_split_working_dir("../x", "/a/x.trm").error(), "Invalid transcript id: \"../x\"");
}

TEST_F(SplitTest, SplitsIntoOneFolderRunOneAfterTheOther) {
    FakePrograms programs;
    install_fake_ffprobe(programs, probe_reply(1, "5.000000"));
    const std::string log = programs.dir() + "/passes.log";
    // The split pass notes its start and end and takes a moment, so that two overlapping passes would show.
    programs.add("ffmpeg", "case \"$*\" in *filter_complex*) echo begin >> '" + log +
                               "'; sleep 0.3; echo end >> '" + log + "';; esac\n" + default_meter_readings(0) +
                               "for a; do case \"$a\" in */partial_*.mp3|*/all_mix*.mp3) : > \"$a\";; esac; done");
    insert_transcript("t-twice");
    // The same file and transcript for both splits, and so the same folder and the same partial
    // names. skipPersist keeps background jobs from adding runs of their own.
    const json args{{"filePath", "/in/x.trm"}, {"transcriptId", "t-twice"}, {"skipPersist", true}};
    auto first = std::async(std::launch::async, [&] { return split(args); });
    auto second = std::async(std::launch::async, [&] { return split(args); });
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    // Each split runs its two channel processes and then its mix; the second split's runs begin only
    // after the first's have all ended.
    auto passes = lines_of(log);
    // Two splits of three runs each, with a begin and an end line per run: 2 * 3 * 2 = 12. The
    // probe reports one channel, but the .trm is treated as four, hence two channel processes and
    // a mix.
    ASSERT_EQ(passes.size(), 12u);
    // The two channel processes of one split may overlap, so begin and end need not alternate.
    // What counts is that the first six lines hold three ends; a second split starting early would
    // push one of them further down.
    EXPECT_EQ(std::count(passes.begin(), passes.begin() + 6, "end"), 3) << "the first split ended before the second began";

    // Without a transcript, splits of the same second get folders of their own.
    auto a = audio::claim_temp_split_dir(), b = audio::claim_temp_split_dir();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(fs::path(*b).filename().string().starts_with("tavik_channels_"));
}

TEST_F(SplitTest, MatchesTheSinglePass) {
    testing_support::TempDir work;
    const std::string two = work.path() + "/Two.TRM";
    fs::copy_file(fixture("two_channel.trm"), two);
    const std::string cases[] = {
        fixture("four_voices.trm"),     // four speakers
        fixture("channel_silent.trm"),  // a silent channel
        two,                            // two channels given as four
        make_quiet_trm(work.path()),    // uneven levels: the gain remix
    };
    jobs::FfmpegGate gate;
    for (const auto& trm : cases) {
        auto r = split({{"filePath", trm}});
        ASSERT_TRUE(r) << trm << ": " << r.error();
        const std::string out = work.path() + "/" + fs::path(trm).stem().string();
        fs::create_directories(out);
        // Uses the duration that the split itself reported, so that the fades fall on the same
        // samples. A slightly different length would be enough to make the files differ.
        const json before = single_pass_levels(trm, 4, (*r)["duration"], out);

        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(testing_support::read_file((*r)["channels"][i]), testing_support::read_file(fmt::format("{}/ch{}.mp3", out, i + 1)))
                << trm << " ch" << i + 1 << ": the same filters and encoder";
            const json& now = (*r)["channelAnalysis"][i];
            EXPECT_EQ(now["assessment"], before[i]["assessment"]) << trm << " ch" << i + 1;
            // Measured as the encoder receives the samples rather than decoded from the MP3: the
            // codec may move a speaking channel's value by one printed step. A silent channel sits
            // near the 16-bit floor, where the codec's own noise moves it by a few tenths; such a
            // channel keeps its label and its unity gain.
            // A peak is one sample: the codec's overshoot moves it by a few tenths even where the
            // level (RMS) stays within one step.
            const double step = now["assessment"] == "silent" ? 0.5 : 0.1;
            // The small addition absorbs rounding: two readings printed 0.1 apart may differ by
            // slightly more than 0.1 once they are held as doubles.
            EXPECT_NEAR(now["rms_db"].get<double>(), before[i]["rms_db"].get<double>(), step + 1e-9) << trm << " ch" << i + 1;
            // A silent channel's peak is one sample of codec noise near the floor: it moves by a dB or more
            // from run to run, and only its label and unity gain matter.
            if (now["assessment"] != "silent") {
                EXPECT_NEAR(now["peak_db"].get<double>(), before[i]["peak_db"].get<double>(), 0.5 + 1e-9) << trm << " ch" << i + 1;
            }
        }
        const auto gains = audio::compute_asr_mix_gains_from_analysis(before);
        EXPECT_EQ((*r)["primaryChannel"], audio::primary_channel_of(before)) << trm;
        // The tolerance follows from the step allowed above: 0.1 dB changes a gain by a factor of
        // 10^0.005 = 1.0116, which near the cap of 2 is about 0.023.
        for (std::size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR((*r)["suggestedAsrMixGains"][std::to_string(i)].get<double>(), gains[i], 0.025) << trm;
        const bool remixed = audio::asr_remix_wanted(4, gains);
        EXPECT_EQ((*r)["asrMixNormalized"], remixed) << trm;
        EXPECT_EQ((*r)["ffmpegPassCount"], remixed ? 6 : 5) << trm;
        std::string mix = out + "/all_mix.mp3";
        if (remixed) {
            // The same remix graph and encoder over the split's own gains: those may differ from the
            // single pass's by the tolerance above, and any difference changes the encoded bytes.
            std::vector<double> own(gains.size());
            for (std::size_t i = 0; i < own.size(); ++i) own[i] = (*r)["suggestedAsrMixGains"][std::to_string(i)].get<double>();
            mix = out + "/remix.mp3";
            ASSERT_TRUE(audio::remix_asr_mix_with_gains(gate, trm, mix, own));
        }
        EXPECT_EQ(testing_support::read_file((*r)["all"]), testing_support::read_file(mix)) << trm << ": the same mix";
    }
}

TEST_F(SplitTest, AnInterruptedResplitLeavesThePreviousFiles) {
    insert_transcript("t-again");
    const json args{{"filePath", fixture("four_voices.trm")}, {"transcriptId", "t-again"}};
    auto first = split(args);
    ASSERT_TRUE(first) << first.error();
    // Lets the jobs of the first split finish, so that none of them starts the slowed-down ffmpeg
    // below and adds its process to the list.
    ASSERT_TRUE(manager().wait_until_idle(std::chrono::seconds(30)));
    const std::string dir = (*first)["dir"];
    const char* names[] = {"ch1.mp3", "ch2.mp3", "ch3.mp3", "ch4.mp3", "all_mix.mp3"};
    std::map<std::string, std::string> earlier;
    for (const char* n : names) earlier[n] = testing_support::read_file(dir + "/" + n);
    const std::string row = stored("t-again", "channel_files");

    // The real ffmpeg, reading at the speed of playback so that it can be stopped halfway.
    const std::string real_path = std::getenv("PATH");
    // Built after the search path was saved. The wrapper needs the earlier path to find the real
    // ffmpeg; with the changed one it would find itself.
    FakePrograms programs;
    const std::string pids = programs.dir() + "/pids";
    // The shell notes its own process number, and exec then turns that same process into ffmpeg.
    // The number therefore belongs to ffmpeg itself, and killing it leaves no child running.
    programs.add("ffmpeg", "echo $$ >> '" + pids + "'\nPATH='" + real_path + "' exec ffmpeg -re \"$@\"");
    auto second = std::async(std::launch::async, [&] { return split(args); });
    // Bounds the wait, so that a split that never gets going fails the test rather than hanging
    // it. Two processes are expected, one for each pair of channels; the mix has not started at
    // that point.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::file_size(dir + "/partial_ch1.mp3", ec) > 0 && fs::file_size(dir + "/partial_ch3.mp3", ec) > 0 &&
             lines_of(pids).size() == 2))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const auto& pid : lines_of(pids)) ::kill(std::stoi(pid), SIGKILL);
    auto killed = second.get();
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error(), "ffmpeg single-pass channel split exited with error");
    // New output goes to partial names and is moved into place only at the end, so a run that dies
    // halfway has not touched the files of the earlier split.
    for (const char* n : names) EXPECT_EQ(testing_support::read_file(dir + "/" + n), earlier[n]) << n << " is the earlier one";
    EXPECT_EQ(stored("t-again", "channel_files"), row) << "the row still names the complete files";
}

TEST_F(FakeSplitTest, AMixThatCannotBePutInPlaceFailsTheSplit) {
    // Channel 2 is 10 dB below the others, which would be a gain of 3.16 and is capped at 2. That
    // makes the split produce a remix, so there is a finished file to clean up when the move
    // fails.
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-30.0"}, {"-20.0"}, {"-20.0"}}});
    insert_transcript("t-blocked");
    const std::string dir = *audio::trm_split_working_dir("t-blocked", "/in/x.trm");
    // A folder in the mix's place can be neither renamed over nor copied onto.
    fs::create_directories(dir + "/all_mix.mp3/keep");
    auto r = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-blocked"}});
    ASSERT_FALSE(r);
    // Only the beginning is compared, because the rest of the message is the reason for the failed
    // move.
    EXPECT_TRUE(r.error().starts_with("Failed to move all_mix.mp3 into place: ")) << r.error();
    EXPECT_FALSE(fs::exists(dir + "/all_mix_asr_tmp.mp3")) << "the finished remix is removed";
    EXPECT_EQ(stored("t-blocked", "channel_files"), "NULL");
}
