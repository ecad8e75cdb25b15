/*
 * Drives the waveform-peak commands by name through the test harness, on recordings that ffmpeg
 * makes in a temporary folder, and compares replies, stored columns and log lines with expected
 * values. A typical test makes a tone, attaches its path to a transcript row, invokes a command
 * and then reads the `waveform_peaks` row or the transcript's own columns. Some tests call the
 * analysis functions directly, without the command layer. Commands may queue background jobs that
 * still need the files and the database, so teardown waits for the job manager to go idle before
 * the fixture's folders are removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <future>

#include "analysis/peak_paths.hpp"
#include "analysis/peaks_cache.hpp"
#include "analysis/waveform_peaks.hpp"
#include "analysis/tests/media.hpp"
#include "audio/background_jobs.hpp"
#include "jobs/job_manager.hpp"
#include "platform/log.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using analysis_testing::make_tone;
using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::outcome;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;
using testing_support::fixture;

namespace {
// `run` gives replies to compare by value and `dump_reply` gives their text. Rows are prepared and
// read back directly in the database, so a test sees what was stored and not just what was
// answered.
class PeaksTest : public ::testing::Test {
protected:
    // The delay is a setting outside the fixture: zero lets queued peak jobs start without the
    // usual wait, and TearDown has to put the default back for tests that run later in the same
    // process.
    void SetUp() override { audio::set_peak_job_delay(std::chrono::milliseconds(0)); }
    void TearDown() override {
        // Fixture members are destroyed after TearDown, so a job still running past this point
        // would lose its recording and its home folder in the middle of its work.
        EXPECT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(std::chrono::seconds(60)));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    Result<json> run(const std::string& name, const json& args) { return h.invoke(name, args); }
    // Keeps the reply's own key order and number spelling, which a comparison of parsed values
    // would hide. An error comes back as text too, so a failed call shows up in the comparison.
    std::string dump_reply(const std::string& name, const json& args) {
        auto r = h.invoke_ordered(name, args);
        return r ? platform::dump_json(*r) : "error: " + r.error();
    }
    // A transcript whose audio is `path` (its playback file).
    void transcript_with_audio(const std::string& id, const std::string& path) {
        insert_transcript(id);
        set_raw(id, "file_url", sql_text(path));
    }
    // `seconds` counts only for the default tone. A given `source` carries its own length, as in
    // "aevalsrc=...:d=1", and the two should agree to keep the test readable.
    std::string tone(const std::string& name, double seconds, const std::vector<std::string>& codec = {},
                     const std::string& source = "") {
        return make_tone(dir.path() + "/" + name, seconds, codec, source);
    }
    // `column` is spliced into the SQL, so it can be an expression such as a window count, and
    // must come from the test itself. The cast lets numbers and texts be read the same way. A
    // statement that cannot be prepared reads as "no table", a missing row as "no row".
    std::string peaks_row(const std::string& id, const std::string& column) {
        auto db = store_fixtures::open_current();
        auto st = db.prepare("SELECT CAST(" + column + " AS TEXT) FROM waveform_peaks WHERE transcript_id = ?1");
        if (!st) return "no table";
        EXPECT_TRUE(st->bind(1, id));
        auto row = st->step();
        return row && *row ? *st->text(0) : "no row";
    }

    // Members are built in this order and destroyed in reverse: the harness starts once the
    // temporary home and folders exist, and is gone before they are removed.
    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::TempDir dir;
    testing_support::Harness h;
};
}  // namespace

// The single-channel and the mix command have different defaults but share the limits 100 and
// 20000, so each request is sent to both.
TEST_F(PeaksTest, BinCountsOfRequests) {
    std::string wav = tone("tone.wav", 1.0);
    struct Case {
        json max_bins;
        int channel_bins, mix_bins;
    };
    const Case cases[] = {
        {nullptr, 2000, 4000},  // no request: the defaults
        {50, 100, 100},         // below the range: its lower end, inclusive
        {100, 100, 100},        //
        {25000, 20000, 20000},  // above: its upper end
    };
    int n = 0;
    for (const auto& c : cases) {
        auto channel = run("compute_waveform_peaks_for_channel", {{"filePath", wav}, {"channelIndex", 0}, {"maxBins", c.max_bins}});
        ASSERT_TRUE(channel) << channel.error();
        EXPECT_EQ((*channel)["bins"], c.channel_bins);
        EXPECT_EQ((*channel)["min"].size(), static_cast<std::size_t>(c.channel_bins));
        // Each case needs its own transcript, because stored peaks are answered whatever `maxBins`
        // says: with one shared id, the request for 50 would get the first case's 4000 bins
        // instead of 100.
        std::string id = "t-bins-" + std::to_string(n++);
        transcript_with_audio(id, wav);
        // The blank `filePath` gives no hint, so the audio has to be found through the row's
        // `file_url`.
        auto mix = run("compute_and_save_waveform_peaks", {{"transcriptId", id}, {"filePath", ""}, {"maxBins", c.max_bins}});
        ASSERT_TRUE(mix) << mix.error();
        EXPECT_EQ((*mix)["bins"], c.mix_bins);
        EXPECT_EQ((*mix)["max"].size(), static_cast<std::size_t>(c.mix_bins));
    }
}

// Left at 0.5 and right at -0.5 cancel sample by sample, so the mix must be zero in all 100 bins.
// Taking peaks per channel first and combining them afterwards would leave values near ±0.5. Both
// levels are exact in 16-bit PCM (±16384 of 32768), which allows comparison without a tolerance.
TEST_F(PeaksTest, OppositeChannelsMixToSilence) {
    std::string stereo = tone("opposite.wav", 1.0, {"-c:a", "pcm_s16le"}, "aevalsrc=0.5|-0.5:d=1:s=44100");
    transcript_with_audio("t-mix", stereo);
    auto mix = run("compute_and_save_waveform_peaks", {{"transcriptId", "t-mix"}, {"filePath", stereo}, {"maxBins", 100}});
    ASSERT_TRUE(mix) << mix.error();
    EXPECT_EQ((*mix)["min"], json(std::vector<double>(100, 0.0)));
    EXPECT_EQ((*mix)["max"], json(std::vector<double>(100, 0.0)));
    EXPECT_EQ((*mix)["duration"], 1.0);

    struct Case {
        std::string path;
        int channel;
        std::string expected;  // the first bin's max, or the error
    };
    const Case cases[] = {
        {stereo, 0, "0.5"},                                                          // left alone
        {stereo, -1, "0.5"},                                                         // a negative index reads channel 0
        {stereo, 1, "-0.5"},                                                         // right alone
        {stereo, 2, "error: Channel index 2 out of range (2 channels)"},             //
        {fixture("four_voices.trm"), 4, "error: Channel index 4 out of range (4 channels)"},  // index = channel count
    };
    // The signal is constant, so the first bin's max is the channel's level with its sign: -0.5 on
    // the right shows that max is the largest sample and not an absolute peak.
    for (const auto& c : cases) {
        auto r = run("compute_waveform_peaks_for_channel", {{"filePath", c.path}, {"channelIndex", c.channel}});
        EXPECT_EQ(r ? (*r)["max"][0].dump() : "error: " + r.error(), c.expected) << c.channel;
    }
}

TEST_F(PeaksTest, FloatsWrittenInTheirShortestForms) {
    // Every sample is the 32-bit float nearest to one tenth.
    std::string tenth = tone("tenth.wav", 0.5, {"-c:a", "pcm_f32le"}, "aevalsrc=0.1:d=0.5:s=8000");
    // Compared as text, since the point is the spelling: the 32-bit value must appear as 0.1 and
    // not in its widened 64-bit form. Half a second at 8000 Hz is 4000 samples, 40 for each of the
    // 100 bins. The prefix also fixes the key order, with "min" right after "duration".
    std::string reply = dump_reply("compute_waveform_peaks_for_channel", {{"filePath", tenth}, {"channelIndex", 0}, {"maxBins", 100}});
    EXPECT_TRUE(reply.starts_with("{\"bins\":100,\"duration\":0.5,\"min\":[0.1,0.1,")) << reply.substr(0, 80);

    insert_transcript("t-tenth");
    ASSERT_TRUE(run("compute_and_save_all_channel_peaks", {{"transcriptId", "t-tenth"}, {"channelPaths", {tenth}}, {"maxBinsPerChannel", 100}}));
    std::string channel_peaks = stored("t-tenth", "channel_peaks_json");
    // In the channel-peaks object the value is widened to 64 bits, inner keys in text order.
    EXPECT_TRUE(channel_peaks.starts_with("{\"0\":{\"bins\":100,\"duration\":0.5,\"max\":[0.10000000149011612,")) << channel_peaks.substr(0, 80);

    // A separate transcript for the mix command, whose stored column keeps the short form, unlike
    // the channel-peaks object above.
    transcript_with_audio("t-tenth-mix", tenth);
    ASSERT_TRUE(run("compute_and_save_waveform_peaks", {{"transcriptId", "t-tenth-mix"}, {"filePath", ""}, {"maxBins", 100}}));
    EXPECT_TRUE(peaks_row("t-tenth-mix", "peaks_min").starts_with("[0.1,0.1,"));
}

TEST_F(PeaksTest, TheCacheTable) {
    // Asking for peaks of an unknown transcript is a normal miss and answers null, not an error.
    EXPECT_EQ(outcome(run("get_waveform_peaks", {{"transcriptId", "nobody"}})), "null");
    struct Case {
        json bins;
        std::string min, max, expected;
    };
    // The first four saves must be refused. The first parses but has 3 minimums against 2 maximums
    // for 3 bins; in the second the text ends after its fourth character, hence column 4. The last
    // is accepted and leaves the row that the checks below read.
    const Case cases[] = {
        {3, "[0.1,0.2,0.3]", "[0.1,0.2]", "error: Peaks length mismatch: bins 3 min 3 max 2"},
        {1, "[0.1", "[0.1]", "error: Invalid peaks_min JSON: EOF while parsing a list at line 1 column 4"},
        {1, "[0.1]", "{}", "error: Invalid peaks_max JSON: invalid type: object, expected a sequence"},
        {1, "[\"a\"]", "[1]", "error: Invalid peaks_min JSON: invalid type: string, expected f32"},
        {2, "[0.25, -1]", "[0.5,1]", "null"},  // stored as received, spaces included
    };
    for (const auto& c : cases) {
        // The peaks travel as strings holding JSON, not as arrays. No transcript "t-cache" is
        // inserted: a save does not require one.
        json args{{"transcriptId", "t-cache"}, {"bins", c.bins}, {"duration", 2.5}, {"peaksMin", c.min}, {"peaksMax", c.max}};
        EXPECT_EQ(outcome(run("save_waveform_peaks", args)), c.expected) << c.min;
    }
    EXPECT_EQ(peaks_row("t-cache", "peaks_min"), "[0.25, -1]");
    // Parsing happens on reading: the stored -1 comes back as the float -1.0, and the space is
    // gone from the reply.
    EXPECT_EQ(outcome(run("get_waveform_peaks", {{"transcriptId", "t-cache"}})),
              R"({"bins":2,"duration":2.5,"max":[0.5,1.0],"min":[0.25,-1.0]})");

    // A second save replaces the one row and renews updated_at.
    {
        // Backdated directly, because two saves within the same second could carry equal
        // timestamps and a renewal would go unnoticed.
        auto db = store_fixtures::open_current();
        ASSERT_TRUE(db.execute("UPDATE waveform_peaks SET updated_at = '2000-01-01 00:00:00'"));
    }
    ASSERT_TRUE(run("save_waveform_peaks", {{"transcriptId", "t-cache"}, {"bins", 1}, {"duration", 1.0}, {"peaksMin", "[0]"}, {"peaksMax", "[0]"}}));
    // The window count covers the rows left by the WHERE clause, so "1" means this transcript has
    // one row, not that the table does.
    EXPECT_EQ(peaks_row("t-cache", "COUNT(1) OVER ()"), "1");
    EXPECT_NE(peaks_row("t-cache", "updated_at"), "2000-01-01 00:00:00");
}

TEST_F(PeaksTest, CachedPeaksAreAnsweredAndBrokenOnesRecomputed) {
    std::string wav = tone("tone.wav", 0.5);
    transcript_with_audio("t-hit", wav);
    // This first call asks for no bin count and so stores the default 4000, which tells it apart
    // from the 500 requested next.
    ASSERT_TRUE(run("compute_and_save_waveform_peaks", {{"transcriptId", "t-hit"}, {"filePath", ""}}));
    // Any stored peaks are the answer, whatever bin count is asked for now.
    auto again = run("compute_and_save_waveform_peaks", {{"transcriptId", "t-hit"}, {"filePath", ""}, {"maxBins", 500}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["bins"], 4000);

    // A stored minimum that is not JSON reads as no peaks: answered empty, computed again.
    {
        auto db = store_fixtures::open_current();
        // `bins` is set to 7 as well, a number that matches neither array, to show that the reply
        // takes it from the column and does not count the values.
        ASSERT_TRUE(db.execute("UPDATE waveform_peaks SET peaks_min = 'oops', bins = 7 WHERE transcript_id = 't-hit'"));
    }
    // The first 29 characters end inside the key "max", so the long array that follows stays out
    // of the comparison.
    EXPECT_EQ(outcome(run("get_waveform_peaks", {{"transcriptId", "t-hit"}})).substr(0, 29), R"({"bins":7,"duration":0.5,"max)");
    EXPECT_EQ((*run("get_waveform_peaks", {{"transcriptId", "t-hit"}}))["min"], json::array());
    // The row still exists, yet its unreadable minimum makes it a miss for this command. The 500
    // bins prove a new decode, since a cache hit would have answered 7.
    auto recomputed = run("compute_and_save_waveform_peaks", {{"transcriptId", "t-hit"}, {"filePath", ""}, {"maxBins", 500}});
    ASSERT_TRUE(recomputed) << recomputed.error();
    EXPECT_EQ((*recomputed)["bins"], 500);
}

TEST_F(PeaksTest, SimultaneousComputationsDecodeOnce) {
    testing_support::TempDir logs;
    const std::string log_file = logs.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    // Long enough to decode for a while (compressed), so the second call arrives during the first.
    std::string mp3 = tone("long.mp3", 180.0, {"-c:a", "libmp3lame"});
    transcript_with_audio("t-twice", mp3);
    json args{{"transcriptId", "t-twice"}, {"filePath", ""}};
    // Both threads read the same `args` by reference, which holds because both futures are
    // collected before it goes out of scope.
    auto first = std::async(std::launch::async, [&] { return run("compute_and_save_waveform_peaks", args); });
    auto second = std::async(std::launch::async, [&] { return run("compute_and_save_waveform_peaks", args); });
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    std::string text = testing_support::read_file(log_file);
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    // Equal replies alone would not prove a single decode, since decoding twice gives the same
    // peaks. The log does: one decode of this file and one save for both calls.
    EXPECT_EQ(count("mix_decode begin file=" + mp3), 1);
    EXPECT_EQ(count("compute_and_save_waveform_peaks saved transcript_id=t-twice"), 1);
    // As a rule the second waited for the first's lock and then found its peaks; on a slow
    // machine it may arrive after the save and find them at once.
    EXPECT_EQ(count("transcript_id=t-twice skip decode after wait (bins=4000)") +
                  count("transcript_id=t-twice skip decode (already in DB, bins=4000)"),
              1);
}

TEST_F(PeaksTest, ChannelPeaksSayTheyWereSavedOnlyWhenTheyWere) {
    testing_support::TempDir logs;
    const std::string log_file = logs.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    insert_transcript("t-none");
    insert_transcript("t-one");
    const std::string missing = dir.path() + "/missing.wav";
    // A path that cannot be read does not fail the command: it succeeds and leaves the column
    // NULL, so the log line is what tells the two outcomes apart.
    ASSERT_TRUE(run("compute_and_save_all_channel_peaks", {{"transcriptId", "t-none"}, {"channelPaths", {missing}}}));
    ASSERT_TRUE(run("compute_and_save_all_channel_peaks", {{"transcriptId", "t-one"}, {"channelPaths", {tone("one.wav", 0.2)}}}));
    const std::string text = testing_support::read_file(log_file);
    EXPECT_EQ(stored("t-none", "channel_peaks_json"), "NULL");
    EXPECT_EQ(text.find("compute_and_save_all_channel_peaks saved transcript_id=t-none"), std::string::npos) << text;
    EXPECT_NE(text.find("compute_and_save_all_channel_peaks saved transcript_id=t-one"), std::string::npos) << text;
}

TEST_F(PeaksTest, CandidatePaths) {
    store::Transcript row;
    row.channel_files = R"({"allMixPath":" file:///m/all.mp3 ","all_mix_path":"/m/all.mp3","all":7,
                            "channelPaths":["/m/c0.mp3",""],"channels":["/m/c1.mp3",null]})";
    row.file_url = "file://";
    row.source_file_path = "/s/hearing.trm";
    // The hint first; trimmed, without file://, each text once; blanks and non-texts left out.
    EXPECT_EQ(analysis::waveform_peak_path_candidates(row, "  /h/hint.wav\t"),
              (std::vector<std::string>{"/h/hint.wav", "/m/all.mp3", "/m/c0.mp3", "/m/c1.mp3", "/s/hearing.trm"}));
    // Broken JSON in `channel_files` counts as naming no paths. It raises no error, so other
    // sources of candidates are not lost because of it.
    store::Transcript bad_json;
    bad_json.channel_files = "{not json";
    EXPECT_EQ(analysis::waveform_peak_path_candidates(bad_json, ""), std::vector<std::string>{});

    std::string real = tone("real.wav", 0.2);
    // Both are copies of a readable WAV, so nothing but the name can rule them out; the upper-case
    // AVI also shows that letter case does not matter.
    std::string avi_named = dir.path() + "/a.AVI", divx_named = dir.path() + "/b.divx";
    fs::copy_file(real, avi_named);
    fs::copy_file(real, divx_named);
    std::string avi_inside = analysis_testing::make_media(
        {"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "pcm_s16le", "-f", "avi", dir.path() + "/c.mp3"});
    store::Transcript files;
    // The good file comes last, so it is reached only if all four before it are passed over.
    files.channel_files = json{{"channelPaths", {dir.path() + "/missing.wav", avi_named, divx_named, avi_inside, real}}}.dump();
    // Missing, named as video, and a video container in disguise are all passed over.
    EXPECT_EQ(analysis::first_readable_waveform_path(files, ""), real);
}

TEST_F(PeaksTest, WhereTheAudioIsFound) {
    std::string wav = tone("found.wav", 0.3);
    insert_transcript("t-url");
    // The recording is named in `channel_files` alone, so the command must read that column and
    // strip the prefix from its value.
    set_raw("t-url", "channel_files", sql_text(json{{"allMixPath", "file://" + wav}}.dump()));
    auto found = run("compute_and_save_waveform_peaks", {{"transcriptId", "t-url"}, {"filePath", ""}, {"maxBins", 100}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_DOUBLE_EQ((*found)["duration"].get<double>(), 0.3) << "decoded from the absolute path after file://";

    // A freshly inserted row names no audio, and with a blank hint the list of tries is empty.
    insert_transcript("t-none");
    EXPECT_EQ(outcome(run("compute_and_save_waveform_peaks", {{"transcriptId", "t-none"}, {"filePath", ""}})),
              "error: No readable audio file on disk for waveform peaks (transcript t-none). Caller hint was \"\". "
              "Tried (in order): (none)");
    insert_transcript("t-gone");
    set_raw("t-gone", "source_file_path", sql_text("/gone/a b.mp3"));
    // The message quotes and escapes the hint, so x"y appears there as x\"y, while the list of
    // tries shows the same path raw. The hint comes before the row's own source file.
    EXPECT_EQ(outcome(run("compute_and_save_waveform_peaks", {{"transcriptId", "t-gone"}, {"filePath", "/gone/x\"y.wav"}})),
              "error: No readable audio file on disk for waveform peaks (transcript t-gone). Caller hint was \"/gone/x\\\"y.wav\". "
              "Tried (in order): /gone/x\"y.wav, /gone/a b.mp3");
    // The hint is a readable file here, yet an unknown transcript is still an error: the file
    // alone is not enough.
    EXPECT_EQ(outcome(run("compute_and_save_waveform_peaks", {{"transcriptId", "nobody"}, {"filePath", wav}})),
              "error: Transcript not found");
}

TEST_F(PeaksTest, TrmTranscriptsWithoutTheirSplitFiles) {
    const std::string deleted_mix = dir.path() + "/deleted/all_mix.mp3";
    // Leaves a row that looks split, but whose mix and channel files sit in a folder that was
    // never made. Of the paths it names, the source recording is the one that exists.
    auto lose_split = [&](const std::string& id, const std::string& trm) {
        insert_transcript(id);
        set_raw(id, "source_file_path", sql_text(trm));
        set_raw(id, "file_url", sql_text(deleted_mix));
        set_raw(id, "channel_files", sql_text(json{{"allMixPath", deleted_mix}, {"channelPaths", {dir.path() + "/deleted/ch1.mp3"}}}.dump()));
    };
    // The source recording is itself a candidate: its peaks come from it, nothing is rebuilt.
    std::string trm = dir.path() + "/hearing.trm";
    fs::copy_file(fixture("four_voices.trm"), trm);
    lose_split("t-source", trm);
    ASSERT_TRUE(run("compute_and_save_waveform_peaks", {{"transcriptId", "t-source"}, {"filePath", ""}, {"maxBins", 100}}));
    // The row still names the deleted mix, which shows that no split took place; a rebuild would
    // have replaced this path, as it does below.
    EXPECT_EQ(platform::parse_json(stored("t-source", "channel_files")).value()["allMixPath"], deleted_mix);

    // A recording the peak decoder refuses (an AVI container under the TRM name) is split again
    // into playback files first, and the peaks come from the rebuilt mix.
    std::string avi_trm = analysis_testing::make_media({"-f", "lavfi", "-i", "sine=d=2", "-ac", "4", "-c:a", "pcm_s16le",
                                                        "-f", "avi", dir.path() + "/camera.trm"});
    lose_split("t-rebuilt", avi_trm);
    auto peaks = run("compute_and_save_waveform_peaks", {{"transcriptId", "t-rebuilt"}, {"filePath", ""}, {"maxBins", 100}});
    ASSERT_TRUE(peaks) << peaks.error();
    // The split has rewritten `channel_files` in the row, so the new mix path is read from there
    // and checked on disk.
    std::string mix = platform::parse_json(stored("t-rebuilt", "channel_files")).value()["allMixPath"];
    EXPECT_TRUE(mix.ends_with("all_mix.mp3") && fs::exists(mix)) << mix;
    EXPECT_NE(mix, deleted_mix);
}

TEST_F(PeaksTest, ConcurrentSavesOfDifferentTranscripts) {
    // Each save counts the row and then writes it; many at once must all get through.
    insert_transcript("t-any");
    std::vector<std::future<std::string>> saves;
    // Six threads save 15 transcripts each, 90 different ids in all, so a failure comes from
    // contention for the database and not from two saves of the same row.
    for (int i = 0; i < 6; ++i)
        saves.push_back(std::async(std::launch::async, [i] {
            for (int k = 0; k < 15; ++k) {
                std::string id = fmt::format("t-{}-{}", i, k);
                auto s = analysis::save_waveform_peaks(id, 1, 1.0, "[0]", "[0]");
                if (!s) return s.error();
                // Reading back at once catches a save that reported success without its row being
                // visible. A failed read and a missing row both count as lost. The first problem
                // ends the thread's loop and is returned as text; an empty text means all 15 got
                // through.
                if (auto g = analysis::get_waveform_peaks(id); !g || !*g) return std::string("lost ") + id;
            }
            return std::string();
        }));
    for (auto& s : saves) EXPECT_EQ(s.get(), "");
}

TEST_F(PeaksTest, EnqueueLeavesTheWorkToJobs) {
    auto& manager = *h.app().state<jobs::JobManager>();
    std::string wav = tone("queued.wav", 0.3);
    ASSERT_TRUE(run("save_waveform_peaks", {{"transcriptId", "t-has"}, {"bins", 3}, {"duration", 1.0}, {"peaksMin", "[0,0,0]"}, {"peaksMax", "[0,0,0]"}}));
    insert_transcript("t-has");
    insert_transcript("t-lost");
    transcript_with_audio("t-new", wav);
    transcript_with_audio("t-golden", wav);
    struct Case {
        std::string id;
        json path;
        bool golden;
        std::string reply;
        std::vector<std::string> kinds;  // jobs queued for the transcript
    };
    // Three outcomes: peaks already stored, no readable file, and work scheduled. The first two
    // must queue nothing, and a missing file is reported inside a normal reply instead of failing
    // the command.
    const Case cases[] = {
        {"t-has", nullptr, false, R"({"alreadyHasPeaks":true,"bins":3,"scheduled":false})", {}},
        {"t-lost", "/no/such.wav", false,
         R"({"alreadyHasPeaks":false,"error":"No readable audio file on disk for waveform peaks (transcript t-lost). Caller hint was \"/no/such.wav\". Tried (in order): /no/such.wav","scheduled":false})",
         {}},
        {"t-new", nullptr, false, R"({"alreadyHasPeaks":false,"path":")" + wav + R"(","scheduled":true})", {"activityScan", "peaks"}},
        {"t-golden", nullptr, true, R"({"alreadyHasPeaks":false,"path":")" + wav + R"(","scheduled":true})", {"peaks"}},  // no scan in golden runs
    };
    for (const auto& c : cases) {
        // Held in an optional so that the variable is set for the golden case alone and restored
        // at the end of the iteration.
        std::optional<testing_support::ScopedEnv> golden;
        if (c.golden) golden.emplace("TAVIK_GOLDEN_MODE", "run");
        json args{{"transcriptId", c.id}};
        // Without a path the key is left out altogether, and the command falls back on the
        // transcript's own audio.
        if (!c.path.is_null()) args["filePath"] = c.path;
        EXPECT_EQ(outcome(run("enqueue_waveform_peaks_for_transcript", args)), c.reply);
        std::vector<std::string> kinds;
        for (const auto& s : manager.list_for_transcript(c.id)) kinds.emplace_back(jobs::kind_wire_name(s.kind));
        // Sorted so that the comparison does not depend on the order in which the manager lists
        // its jobs.
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, c.kinds) << c.id;
    }
    ASSERT_TRUE(manager.wait_until_idle(std::chrono::seconds(30)));
    // The mix-peaks job ran the computation itself and filled the cache.
    for (const char* id : {"t-new", "t-golden"}) {
        // 4000 is the mix default, as the enqueue request carries no bin count.
        EXPECT_EQ(peaks_row(id, "bins"), "4000") << id;
        for (const auto& s : manager.list_for_transcript(id)) {
            if (s.kind == jobs::JobKind::Peaks) {
                EXPECT_EQ(s.payload.dump(), R"({"ok":true,"stage":"peaks"})");
            }
        }
    }
}

TEST_F(PeaksTest, ChannelPeaksOfATranscript) {
    std::vector<std::string> four;
    for (int i = 0; i < 4; ++i) four.push_back(tone("ch" + std::to_string(i) + ".wav", 0.2));
    four[2] = dir.path() + "/missing.wav";
    insert_transcript("t-ch");
    struct Case {
        std::vector<std::string> paths;
        json max_bins;
        std::string keys;  // the stored object's keys, or the column
        int bins;
    };
    // The order matters: all cases share one transcript, and the column can be NULL only before
    // the first write. The last case also shows that a save replaces the whole object, since keys
    // 1 and 3 of the case before it are gone.
    const Case cases[] = {
        {{}, nullptr, "NULL", 0},                // no paths: nothing written
        {four, nullptr, "0,1,3", 1500},          // the missing third file has no key
        {{four[0]}, 8000, "0", 5000},            // requests above 5000 are held to 5000
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(run("compute_and_save_all_channel_peaks", {{"transcriptId", "t-ch"}, {"channelPaths", c.paths}, {"maxBinsPerChannel", c.max_bins}})), "null");
        std::string text = stored("t-ch", "channel_peaks_json");
        if (c.keys == "NULL") {
            EXPECT_EQ(text, "NULL");
            continue;
        }
        auto object = platform::parse_json(text);
        ASSERT_TRUE(object);
        std::string keys;
        for (auto it = object->begin(); it != object->end(); ++it) keys += (keys.empty() ? "" : ",") + it.key();
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ((*object)["0"]["bins"], c.bins);
    }
    // Keys in text order: "10" before "2".
    std::vector<std::string> twelve(12, four[0]);
    // Twelve copies of one path give twelve entries, because the keys are positions in the list
    // and not file names.
    auto object = analysis::decode_all_channel_peaks_parallel(h.app().runtime(), twelve, 100);
    std::string text = platform::dump_json(object);
    EXPECT_LT(text.find("\"10\":"), text.find("\"2\":"));
    EXPECT_EQ(object.size(), 12u);
}

TEST_F(PeaksTest, StitchedChunkPeaks) {
    std::string six = tone("six.wav", 6.0), two = tone("two.wav", 2.0);
    struct Case {
        std::vector<std::string> chunks;
        json per_chunk;
        std::string expected;  // bins and duration, or the error
    };
    // Bins are shared out per chunk and not by length: 6 s and 2 s at 500 bins each give 1000 bins
    // over 8 s. Raising 20 to 100 gives 3 × 100 = 300. In the failing list both the second and
    // third chunks are bad, and the second one's error is the answer.
    const Case cases[] = {
        {{two, two, two}, nullptr, "1500 6"},                 // 500 per chunk without a request
        {{two, two, two}, 20, "300 6"},                       // 20 is raised to 100 per chunk
        {{six, two}, 500, "1000 8"},                          // each chunk its full count: the last 500 bins cover 2 s
        {{}, nullptr, "error: No mix chunk paths"},           //
        {{six, dir.path() + "/gone.wav", fixture("junk.mp3")}, nullptr,
         "error: Failed to open: No such file or directory (os error 2)"},  // the first bad chunk in list order
    };
    for (const auto& c : cases) {
        auto r = run("compute_stitched_waveform_peaks_for_mix_chunks", {{"chunkFilePaths", c.chunks}, {"channelIndex", 0}, {"binsPerChunk", c.per_chunk}});
        // A whole duration is printed without decimals, so 6.0 reads as "6" in the expected texts.
        std::string got = r ? fmt::format("{} {}", (*r)["bins"].get<int>(), (*r)["duration"].get<double>()) : "error: " + r.error();
        EXPECT_EQ(got, c.expected);
        if (r) {
            EXPECT_EQ((*r)["min"].size(), (*r)["bins"].get<std::size_t>());
        }
    }
}
