#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <fmt/format.h>
#include <regex>

#include "audio/background_jobs.hpp"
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
const std::vector<std::string> kRecordKeys = {
    "all", "asrMixNormalized", "channelAnalysis", "channelCount", "channelLayout", "channelWavs", "channels", "dir",
    "duration", "ffmpegPassCount", "primaryChannel", "probe", "splitDurationMs", "splitMode", "suggestedAsrMixGains"};

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class SplitTest : public ::testing::Test {
protected:
    void SetUp() override { audio::set_peak_job_delay(std::chrono::milliseconds(0)); }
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
    void use(const json& probe, FakeFfmpeg ffmpeg = {}) {
        install_fake_ffprobe(programs, probe);
        install_fake_ffmpeg(programs, log, ffmpeg);
    }
    std::vector<std::string> runs() const { return lines_of(log); }

    FakePrograms programs;
    std::string log = programs.dir() + "/ffmpeg.log";
};
}  // namespace

TEST_F(SplitTest, FourChannelTrmForATranscript) {
    insert_transcript("t-split");
    auto r = split({{"filePath", fixture("four_voices.trm")}, {"transcriptId", " t-split\t"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(keys_of(*r), kRecordKeys);

    const std::string dir = (*r)["dir"];
    EXPECT_EQ(fs::path(dir).parent_path(), fs::canonical(split_base("t-split")));
    EXPECT_TRUE(std::regex_match(fs::path(dir).filename().string(), std::regex("four_voices_[0-9a-f]{16}")));
    EXPECT_EQ((*r)["all"], dir + "/all_mix.mp3");
    EXPECT_EQ((*r)["channels"], (json{dir + "/ch1.mp3", dir + "/ch2.mp3", dir + "/ch3.mp3", dir + "/ch4.mp3"}));
    for (const auto& f : (*r)["channels"]) EXPECT_EQ(channels_of(f), 1) << f;
    EXPECT_EQ(channels_of((*r)["all"]), 1);
    EXPECT_NEAR(duration_of((*r)["all"]), 8.0, 0.1);
    EXPECT_FALSE(fs::exists(dir + "/all_mix_asr_tmp.mp3"));

    EXPECT_EQ((*r)["channelCount"], 4);
    EXPECT_EQ((*r)["channelLayout"], "4.0");
    EXPECT_EQ((*r)["channelWavs"], json::array());
    EXPECT_EQ((*r)["splitMode"], "single-pass-mp3");
    EXPECT_EQ((*r)["probe"], *jobs::ffprobe_audio(fixture("four_voices.trm")));
    EXPECT_NEAR((*r)["duration"].get<double>(), 8.0, 0.1);
    EXPECT_EQ((*r)["ffmpegPassCount"], (*r)["asrMixNormalized"].get<bool>() ? 6 : 5);
    EXPECT_EQ(keys_of((*r)["suggestedAsrMixGains"]), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ((*r)["channelAnalysis"].size(), 4u);

    // Stored as the transcript's playback.
    EXPECT_EQ(stored("t-split", "channel_files"), platform::dump_json(audio::channel_files_from_split(*r)));
    EXPECT_EQ(stored("t-split", "file_url"), (*r)["all"]);
    EXPECT_NEAR(std::stod(stored("t-split", "duration")), 8.0, 0.1);

    // Channel peaks, mix peaks and the activity scan follow; both peaks jobs fill their columns.
    ASSERT_TRUE(manager().wait_until_idle(std::chrono::seconds(30)));
    auto jobs = manager().list_for_transcript("t-split");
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
    // Channel 1 thirty dB below the others: in the source it would count as silent.
    const std::string quiet = work.path() + "/quiet.trm";
    ASSERT_TRUE(jobs::ffmpeg_command({"-nostdin", "-loglevel", "error", "-i", fixture("four_voices.trm"), "-af",
                                      "pan=4.0|c0=0.03*c0|c1=c1|c2=c2|c3=c3", "-c:a", "aac", "-f", "mp4", quiet})
                    .status()
                    ->success());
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
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ((*r)["channelAnalysis"][i]["assessment"], c.assessments[i]) << c.path << " ch" << i + 1;
            if (std::string(c.assessments[i]) == "silent") {
                EXPECT_EQ((*r)["suggestedAsrMixGains"][std::to_string(i)], 1.0);
            }
        }
        if (c.remixed) {
            EXPECT_EQ((*r)["suggestedAsrMixGains"]["0"], 2.0) << c.path;
            EXPECT_TRUE((*r)["asrMixNormalized"]) << c.path;
            EXPECT_EQ((*r)["ffmpegPassCount"], 6) << c.path;
        }
    }
}

TEST_F(FakeSplitTest, ChannelCountLayoutAndDurationFromTheProbe) {
    struct Case { const char* file; json probe; int channels; const char* layout; double duration; bool four_way_mix; };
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
        fs::remove(log);
        auto r = split({{"filePath", std::string("/in/") + c.file}});
        ASSERT_TRUE(r) << c.file << ": " << r.error();
        EXPECT_EQ((*r)["channelCount"], c.channels) << c.file;
        EXPECT_EQ((*r)["channels"].size(), std::size_t(c.channels)) << c.file;
        EXPECT_EQ((*r)["channelLayout"], c.layout) << c.file;
        EXPECT_EQ((*r)["duration"], c.duration) << c.file;
        auto runs = this->runs();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].find("0.25*c0+0.25*c1+0.25*c2+0.25*c3") != std::string::npos, c.four_way_mix) << runs[0];
        EXPECT_EQ(runs[0].find("aformat=sample_rates=44100:channel_layouts=mono") != std::string::npos, !c.four_way_mix);
        EXPECT_EQ(runs[0].find("afade=t=out") != std::string::npos, c.duration > 0.6) << "no fade-out for unknown length";
        EXPECT_TRUE(runs[0].find(" -map [ch" + std::to_string(c.channels - 1) + "] ") != std::string::npos) << runs[0];
    }
}

TEST_F(FakeSplitTest, TheSinglePassArguments) {
    use(probe_reply(4, "3600.000000", "4.0"));
    auto r = split({{"filePath", "/in/hearing.trm"}});
    ASSERT_TRUE(r) << r.error();
    const std::string dir = (*r)["dir"];
    const std::string chain = ",highpass=f=80,alimiter=limit=0.95,dynaudnorm=f=75:g=15,afade=t=in:st=0:d=0.2,"
                              "afade=t=out:st=3599.7:d=0.2[ch";
    std::string expected = "-hide_banner -loglevel error -y -i /in/hearing.trm -filter_complex ";
    for (int i = 0; i < 4; ++i) expected += fmt::format("[0:a]pan=mono|c0=c{}{}{}];", i, chain, i);
    expected += "[0:a]pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3,afade=t=in:st=0:d=0.25,afade=t=out:st=3599.7:d=0.25[mix]";
    for (int i = 0; i < 4; ++i) expected += fmt::format(" -map [ch{}] -c:a libmp3lame -q:a 2 {}/ch{}.mp3", i, dir, i + 1);
    expected += " -map [mix] -c:a libmp3lame -q:a 2 " + dir + "/all_mix.mp3";
    auto runs = this->runs();
    ASSERT_EQ(runs.size(), 5u) << "the pass and four measurements";
    EXPECT_EQ(runs[0], expected);
    EXPECT_EQ(runs[1], "-i " + dir + "/ch1.mp3 -af volumedetect -f null -");
    EXPECT_EQ(audio::split_filter_graph(1, 2.2).find("afade=t=out:st=1.9000000000000001:d=0.2[ch0]") != std::string::npos, true)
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
        // every channel silent or unmeasured: unity, no remix
        {4, {{"-inf"}, {}, {"-70.0"}, {"-55.0"}}, true, 5, false, 4, nullptr},
        // one channel never remixes
        {1, {{"-50.0"}}, true, 2, false, 1, nullptr},
    };
    for (const auto& c : cases) {
        use(probe_reply(c.channels, "5.000000"), {c.levels, c.remix_succeeds, true});
        fs::remove(log);
        auto r = split({{"filePath", "/in/x.wav"}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["ffmpegPassCount"], c.passes) << r->dump();
        EXPECT_EQ((*r)["asrMixNormalized"], c.normalized) << r->dump();
        EXPECT_EQ((*r)["primaryChannel"], c.primary) << r->dump();
        std::string remix_run;
        for (const auto& run : runs())
            if (run.find("amix=inputs") != std::string::npos) remix_run = run;
        if (!c.remix_graph) {
            EXPECT_EQ(remix_run, "");
            continue;
        }
        const std::string dir = (*r)["dir"];
        if (*c.remix_graph) {
            EXPECT_EQ(remix_run, std::string("-hide_banner -loglevel error -y -i /in/x.wav -filter_complex ") + c.remix_graph +
                                     " -map [out] -c:a libmp3lame -q:a 2 " + dir + "/all_mix_asr_tmp.mp3");
        }
        EXPECT_EQ(fs::exists(dir + "/all_mix_asr_tmp.mp3"), !c.normalized) << "moved over the mix only on success";
    }
}

TEST_F(FakeSplitTest, NoChannelsMeansNoMeasurement) {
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
    FakePrograms none(FakePrograms::Path::Prepend);
    struct Case { std::function<void()> arrange; std::string file; std::string error; };
    const Case cases[] = {
        {[] {}, fixture("junk.trm"), jobs::ffprobe_audio(fixture("junk.trm")).error()},  // the probe's text unchanged
        {[&] { install_fake_ffmpeg(none, none.dir() + "/log", {{}, true, false}); }, fixture("four_voices.trm"),
         "ffmpeg single-pass channel split exited with error"},
    };
    for (const auto& c : cases) {
        c.arrange();
        auto r = split({{"filePath", c.file}, {"transcriptId", "t-fail"}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(stored("t-fail", "channel_files"), "NULL");
        EXPECT_EQ(stored("t-fail", "file_url"), "NULL");
    }
    EXPECT_TRUE(manager().list_for_transcript("t-fail").empty());
}

TEST_F(SplitTest, FfmpegThatCannotStart) {
    FakePrograms only(FakePrograms::Path::Only);
    install_fake_ffprobe(only, probe_reply(4, "5.000000"));
    auto r = split({{"filePath", "/in/x.trm"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ffmpeg single-pass split failed: Failed to execute ffmpeg: No such file or directory (os error 2)");
}

TEST_F(FakeSplitTest, TranscriptIdAndSkipPersist) {
    use(probe_reply(4, "5.000000"), {{{"-20.0"}, {"-20.0"}, {"-20.0"}, {"-20.0"}}});
    insert_transcript("t-skip");
    auto skipped = split({{"filePath", "/in/x.trm"}, {"transcriptId", "t-skip"}, {"skipPersist", true}});
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(keys_of(*skipped), kRecordKeys) << "the record is still returned";
    EXPECT_EQ(fs::path((*skipped)["dir"].get<std::string>()).parent_path(), fs::canonical(split_base("t-skip")));
    EXPECT_EQ(stored("t-skip", "channel_files"), "NULL");

    auto blank = split({{"filePath", "/in/x.trm"}, {"transcriptId", " \u00a0 "}});
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(fs::path((*blank)["dir"].get<std::string>()).parent_path(), fs::canonical(tmp.path()));
    EXPECT_TRUE(fs::path((*blank)["dir"].get<std::string>()).filename().string().starts_with("tavik_channels_"));
    EXPECT_TRUE(manager().list_for_transcript("t-skip").empty());

    // A store that cannot be opened: the split still answers its full record.
    fs::remove(home.path() + "/.local/share/Kestrin/tavik.db");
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
    EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"all", "asrMixNormalized", "channelCount", "channelLayout", "channels",
                                                     "dir", "duration", "ffmpegPassCount", "primaryChannel",
                                                     "splitDurationMs", "splitMode"}));
    auto files = platform::parse_json(stored("t-golden", "channel_files"));
    ASSERT_TRUE(files);
    EXPECT_EQ((*files)["channelAnalysis"].size(), 4u);
    EXPECT_EQ(stored("t-golden", "file_url"), (*r)["all"]);
    EXPECT_TRUE(manager().list_for_transcript("t-golden").empty()) << "no background job in a golden run";
}

TEST_F(SplitTest, SplitFolderNames) {
    auto dir = [](const std::string& id, const std::string& path) { return fs::path(*audio::trm_split_working_dir(id, path)); };
    struct Case { std::string path; std::string folder; };
    const Case cases[] = {
        {"/a/Hearing 12 \u2013 Day 1.final.trm", "Hearing_12___Day_1_final_1387875be2baf6ad"},  // spaces, dash, dot
        {"/data/court/x.TRM", "x_2e517170e650dc86"},                                           // hash of the path as given
        {"", "trm_30406ea523c53def"},                                                          // no file name
    };
    for (const auto& c : cases) {
        fs::path d = dir("t-1", c.path);
        EXPECT_EQ(d.filename(), c.folder) << c.path;
        EXPECT_EQ(d.parent_path(), fs::canonical(split_base("t-1")));
        EXPECT_TRUE(fs::is_directory(d));
    }
    EXPECT_EQ(dir("t-1", "/a/x.trm"), dir("t-1", "/a/x.trm")) << "one recording, one folder";
    EXPECT_NE(dir("t-1", "/a/x.trm"), dir("t-1", "/b/x.trm")) << "same name in other folders";
    const std::string long_name = std::string(100, 'a') + ".trm";
    EXPECT_EQ(dir("t-1", "/a/" + long_name).filename().string().size(), 80u + 1 + 16) << "the stem is cut to 80";
    EXPECT_EQ(audio::split_folder_stem("/x/\u00e9t\u00e9 \u00e0 l'audience.trm"), "_t____l_audience") << "one _ per character";
    EXPECT_EQ(audio::trm_split_working_dir("../x", "/a/x.trm").error(), "Invalid transcript id: \"../x\"");
}

TEST_F(SplitTest, SplitsIntoOneFolderRunOneAfterTheOther) {
    FakePrograms programs;
    install_fake_ffprobe(programs, probe_reply(1, "5.000000"));
    const std::string log = programs.dir() + "/passes.log";
    // The split pass notes its start and end and takes a moment, so that two overlapping passes would show.
    programs.add("ffmpeg", "case \"$*\" in *filter_complex*) echo begin >> '" + log +
                               "'; sleep 0.3; echo end >> '" + log + "';; esac\n"
                               "for a; do case \"$a\" in */ch*.mp3|*/all_mix*.mp3) : > \"$a\";; esac; done");
    insert_transcript("t-twice");
    const json args{{"filePath", "/in/x.trm"}, {"transcriptId", "t-twice"}, {"skipPersist", true}};
    auto first = std::async(std::launch::async, [&] { return split(args); });
    auto second = std::async(std::launch::async, [&] { return split(args); });
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"begin", "end", "begin", "end"}));

    // Without a transcript, splits of the same second get folders of their own.
    auto a = audio::claim_temp_split_dir(), b = audio::claim_temp_split_dir();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(fs::path(*b).filename().string().starts_with("tavik_channels_"));
}
