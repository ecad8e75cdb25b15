// Imports through the dispatcher: the new row, the library copy, and the background jobs that fill
// the row, run for real on generated recordings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "audio/background_jobs.hpp"
#include "audio/intake.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/job_manager.hpp"
#include "platform/uuid.hpp"
#include "store/paths.hpp"
#include "store/transcript.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::json;
using store_fixtures::outcome;
using store_fixtures::stored;
using testing_support::fixture;

namespace {
// Each test gets a fresh home and its own harness, so the rows and jobs it sees are the ones it
// made itself. Imports only queue work: a test that reads what a job writes has to call
// wait_until_idle first, while the row and the job list can be checked as soon as the import
// returns.
class IntakeTest : public ::testing::Test {
protected:
    // The delay is set through a free function, not on the harness, so it would carry over into
    // later tests; TearDown puts kPeakJobDelay back.
    void SetUp() override { audio::set_peak_job_delay(0ms); }
    void TearDown() override {
        // Runs before the members are destroyed, so jobs a test left running end while the home
        // and the harness still exist. The check is EXPECT, not ASSERT, so the delay is restored
        // even after a timeout.
        EXPECT_TRUE(manager().wait_until_idle(60s));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    jobs::JobManager& manager() { return *h.app().state<jobs::JobManager>(); }

    // Merges extra over the defaults one top-level key at a time: a "metadata" given in extra
    // replaces the default object whole, knownSpeakers included.
    static json request(json files, json extra = json::object()) {
        json r{{"files", std::move(files)}, {"metadata", {{"knownSpeakers", json::array()}}}};
        r.update(extra);
        return r;
    }
    Result<json> import(const json& req) { return h.invoke("process_audio_files", {{"request", req}}); }
    // For imports that should succeed. A refusal is recorded as a failure and gives an empty id,
    // so the test goes on and its later checks fail too.
    std::string imported(const json& req) {
        auto id = import(req);
        EXPECT_TRUE(id) << id.error();
        return id ? id->get<std::string>() : std::string();
    }
    // A multiset ignores the order in which jobs are listed but still counts them, so a kind
    // queued twice does not match a set that names it once. Ended jobs stay listed, so the result
    // does not depend on how far the jobs have got.
    std::multiset<std::string> kinds(const std::string& id) {
        std::multiset<std::string> out;
        for (const auto& j : manager().list_for_transcript(id)) out.insert(std::string(jobs::kind_wire_name(j.kind)));
        return out;
    }
    std::optional<jobs::JobSnapshot> job(const std::string& id, jobs::JobKind kind) {
        for (const auto& j : manager().list_for_transcript(id))
            if (j.kind == kind) return j;
        return std::nullopt;
    }
    // The only transcript row's id (for imports that answer an error).
    std::string only_row() {
        // Takes the first row of an unordered query, so the test must have made exactly one
        // import. With no row the step check fails.
        auto db = *store::open_db();
        auto st = *db.prepare("SELECT id FROM simple_zevuzoreduz");
        EXPECT_TRUE(*st.step());
        return *st.text(0);
    }

    // Declared before the harness, so the home is set up first and, as members are destroyed in
    // reverse order, outlasts it.
    testing_support::TempHome home;
    testing_support::Harness h;
};
}  // namespace

// Checks come in two stages: what the import itself writes to the row, then, once the manager is
// idle, what the three background jobs have added.
TEST_F(IntakeTest, ImportedWavIsProbedDrawnAndScanned) {
    const std::string wav = fixture("speech.wav");
    const std::string id = imported(request({wav}));
    EXPECT_TRUE(platform::is_uuid_v4(id)) << id;
    EXPECT_EQ(stored(id, "status"), "AUDIO_ONLY");
    EXPECT_EQ(stored(id, "filename"), "speech.wav");
    EXPECT_EQ(stored(id, "file_url"), wav);
    EXPECT_EQ(stored(id, "source_file_path"), wav);
    EXPECT_EQ(stored(id, "opened_from_path"), wav);
    EXPECT_EQ(stored(id, "case_metadata"), "") << "empty, not NULL";
    EXPECT_EQ(kinds(id), (std::multiset<std::string>{"ffprobe", "peaks", "activityScan"}));

    // Fatal on timeout, because the job states and the analysis columns below mean nothing while
    // jobs still run.
    ASSERT_TRUE(manager().wait_until_idle(60s));
    for (auto kind : {jobs::JobKind::Ffprobe, jobs::JobKind::Peaks, jobs::JobKind::ActivityScan}) {
        auto j = job(id, kind);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->status, jobs::JobStatus::Done) << jobs::kind_wire_name(kind) << " " << j->payload.dump();
    }
    // Probes the same file again and compares the serialized text, so the column must hold exactly
    // what dump_json prints for that result.
    EXPECT_EQ(stored(id, "audio_analysis"), platform::dump_json(*jobs::ffprobe_audio(wav)));
    EXPECT_TRUE(platform::parse_json(stored(id, "activity_analysis"))) << stored(id, "activity_analysis");
    auto peaks = h.invoke("get_waveform_peaks", {{"transcriptId", id}});
    ASSERT_TRUE(peaks) << peaks.error();
    EXPECT_EQ((*peaks)["bins"], 4000);
}

// A .trm recording gets a channel split in place of the peaks and activity jobs of a WAV, and
// file_url moves from the recording to the mix once that split has ended.
TEST_F(IntakeTest, FourChannelTrmIsSplitInTheBackground) {
    const std::string trm = fixture("four_voices.trm");
    const std::string id = imported(request({trm}));
    EXPECT_EQ(stored(id, "file_url"), trm) << "the recording itself until the split is done";
    EXPECT_EQ(kinds(id), (std::multiset<std::string>{"ffprobe", "channelSplit"}));

    ASSERT_TRUE(manager().wait_until_idle(60s));
    auto split = job(id, jobs::JobKind::ChannelSplit);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->status, jobs::JobStatus::Done) << split->payload.dump();
    // Compares the whole payload, so a further key left in it by the job would fail the test as
    // well.
    EXPECT_EQ(split->payload, (json{{"ok", true}, {"stage", "split"}}));
    auto files = platform::parse_json(stored(id, "channel_files"));
    ASSERT_TRUE(files);
    ASSERT_EQ((*files)["channelPaths"].size(), 4u);
    for (const auto& path : (*files)["channelPaths"]) EXPECT_TRUE(fs::exists(path.get<std::string>())) << path;
    EXPECT_EQ(stored(id, "file_url"), (*files)["allMixPath"].get<std::string>()) << "the mix of the split plays now";
    // A column still unset reads as the text "NULL", on which stod throws; gtest reports that as a
    // failure of this test.
    EXPECT_GT(std::stod(stored(id, "duration")), 7.0);
}

// The paths under /r need not exist: without copySourceAudioToLibrary the import records them as
// given. The queued probe may fail on them, which this test does not look at.
TEST_F(IntakeTest, RequestFieldsReachTheRow) {
    const json manifest = json::array({{{"path", "/r/a.trm"}, {"basename", "a.trm"}, {"globalStartSec", 0}}});
    const std::string id = imported(request(
        {"/r/a.trm", "/r/b.trm"},
        {{"displayFilename", "Court 4 morning"},
         {"scheduledStartAt", "2026-03-02T09:30:00+10:00"},
         {"sourceSegmentManifestJson", manifest.dump(2)},
         {"skipTrmBackgroundSplit", true},
         {"metadata", {{"defendant", "R. Vance"}, {"judge", "Ray"}, {"knownSpeakers", {"Ray", "Obi"}}, {"court", "x"}}}}));
    EXPECT_EQ(stored(id, "filename"), "Court 4 morning");
    EXPECT_EQ(stored(id, "scheduled_start_at"), "2026-03-02T09:30:00+10:00");
    // The manifest was sent as text indented by two spaces, yet is stored on one line under
    // trmSegmentManifest, so it is parsed and printed again rather than pasted in.
    EXPECT_EQ(stored(id, "notes_json"),
              R"({"trmSegmentManifest":[{"basename":"a.trm","globalStartSec":0,"path":"/r/a.trm"}]})");
    // One line for each field that is known and present, with the speakers joined by commas; the
    // "court" key has no line and is dropped.
    EXPECT_EQ(stored(id, "case_metadata"), "Defendant: R. Vance\nJudge: Ray\nKnown Speakers: Ray, Obi");
    EXPECT_EQ(stored(id, "file_url"), "/r/a.trm") << "only the first file is referenced";
    EXPECT_EQ(stored(id, "opened_from_path"), "/r/a.trm");
    // The creation time carries an explicit UTC offset, unlike scheduled_start_at, which keeps the
    // +10:00 it was sent with.
    EXPECT_NE(stored(id, "created_at").find("+00:00"), std::string::npos);

    // No files: a row without paths and no job; the file name falls back to "Unknown".
    const std::string empty = imported(request(json::array()));
    EXPECT_EQ(stored(empty, "filename"), "Unknown");
    // stored() gives a database NULL as the text "NULL", which tells it apart from an empty string
    // such as the case_metadata of a plain import.
    EXPECT_EQ(stored(empty, "file_url"), "NULL");
    EXPECT_EQ(stored(empty, "source_file_path"), "NULL");
    EXPECT_EQ(stored(empty, "opened_from_path"), "NULL");
    EXPECT_EQ(stored(empty, "notes_json"), "NULL");
    EXPECT_EQ(stored(empty, "scheduled_start_at"), "NULL");
    EXPECT_TRUE(kinds(empty).empty());
}

// Only the choice of jobs is tested. The files do not exist, so the jobs may fail, but a failed
// job is still listed under its kind.
TEST_F(IntakeTest, JobsByKindOfRecordingAndMode) {
    using Kinds = std::multiset<std::string>;
    struct Case { const char* path; bool skip_split; const char* golden; Kinds kinds; };
    const Case cases[] = {
        {"/r/plain.wav", false, "", {"ffprobe", "peaks", "activityScan"}},
        {"/r/upper.TrM", false, "", {"ffprobe", "channelSplit"}},              // the extension in any case
        {"/r/only-inside.trm.wav", false, "", {"ffprobe", "peaks", "activityScan"}},  // ".trm" not at the end
        {"/r/skipped.trm", true, "", {"ffprobe"}},                             // the recipe will split it
        {"/r/golden.trm", false, "run", {}},                                   // golden runs queue nothing for a TRM
        {"/r/golden.wav", false, "run", {"peaks"}},                            // and only the peaks otherwise
        {"/r/not-golden.trm", false, "Run", {"ffprobe", "channelSplit"}},      // the mode's value is exact
    };
    for (const auto& c : cases) {
        // Must be set before the import, which picks the jobs by this mode. An empty value counts
        // as no golden run, and the scope ends with each case.
        testing_support::ScopedEnv golden("TAVIK_GOLDEN_MODE", c.golden);
        const std::string id = imported(request({c.path}, {{"skipTrmBackgroundSplit", c.skip_split}}));
        EXPECT_EQ(kinds(id), c.kinds) << c.path;
    }
}

// With copySourceAudioToLibrary the row points at the copy in the transcript's own source folder,
// and only opened_from_path still names the file the user picked.
TEST_F(IntakeTest, LibraryCopy) {
    const std::string wav = fixture("speech.wav");
    const std::string id = imported(request({wav}, {{"copySourceAudioToLibrary", true}}));
    const std::string source_dir = *store::get_transcript_dir(id) + "/source";
    const std::string copy = source_dir + "/speech.wav";
    EXPECT_EQ(stored(id, "file_url"), copy);
    EXPECT_EQ(stored(id, "source_file_path"), copy);
    EXPECT_EQ(stored(id, "opened_from_path"), wav);
    EXPECT_EQ(testing_support::read_file(copy), testing_support::read_file(wav));
    // The copy takes over the permission bits of the original along with its bytes.
    EXPECT_EQ(fs::status(copy).permissions(), fs::status(wav).permissions());
    ASSERT_TRUE(manager().wait_until_idle(60s));
    EXPECT_EQ(job(id, jobs::JobKind::Ffprobe)->status, jobs::JobStatus::Done) << "the jobs work on the copy";

    // A name already taken in the folder: the copy takes the next free numbered one.
    testing_support::TempDir elsewhere;
    const std::string bare = elsewhere.path() + "/recording";
    testing_support::write_file(bare, "bytes");
    struct Case { std::string source; std::string dest; };
    // The order matters, as each case finds the files of those before it. The import left
    // speech.wav, so the next copy becomes speech_1.wav and the one after speech_2.wav;
    // "recording" is free the first time and gets _1 the second.
    const Case cases[] = {
        {wav, source_dir + "/speech_1.wav"},
        {wav, source_dir + "/speech_2.wav"},
        {bare, source_dir + "/recording"},
        {bare, source_dir + "/recording_1"},  // no extension: stem and number only
    };
    for (const auto& c : cases) {
        auto dest = audio::copy_into_library(h.app(), id, c.source);
        // Folds a failure into the compared text, so a refused copy shows its message next to the
        // expected path instead of reading an error as a value.
        EXPECT_EQ(dest ? *dest : "error: " + dest.error(), c.dest);
        EXPECT_EQ(testing_support::read_file(c.dest), testing_support::read_file(c.source));
    }
    EXPECT_EQ(testing_support::read_file(copy), testing_support::read_file(wav)) << "the first copy is untouched";
}

// A hearing may be sent as several recordings. The path columns hold the first one only, so the
// notes have to list the others, and manifest entries are matched to recordings by path.
TEST_F(IntakeTest, EveryRecordingOfAHearingIsCopied) {
    testing_support::TempDir originals;
    const std::string a = originals.path() + "/court_0900.wav", b = originals.path() + "/court_0930.wav";
    fs::copy_file(fixture("speech.wav"), a);
    fs::copy_file(fixture("speech_silences.wav"), b);
    // The third entry names a file that is not among those sent, so it must come through without a
    // new path and without an originalPath.
    const json manifest = json::array({{{"path", a}, {"globalStartSec", 0}}, {{"path", b}, {"globalStartSec", 3}}, {{"path", "/elsewhere.wav"}}});
    const std::string id = imported(request({a, b}, {{"copySourceAudioToLibrary", true}, {"sourceSegmentManifestJson", manifest.dump()}}));
    const std::string source_dir = *store::get_transcript_dir(id) + "/source";
    const std::string copy_a = source_dir + "/court_0900.wav", copy_b = source_dir + "/court_0930.wav";
    EXPECT_EQ(stored(id, "source_file_path"), copy_a);
    EXPECT_EQ(testing_support::read_file(copy_b), testing_support::read_file(b));
    // the copies in the import's order; the manifest names them, keeping each original beside
    EXPECT_EQ(*platform::parse_json(stored(id, "notes_json")),
              (json{{"sourceAudioCopies", {copy_a, copy_b}},
                    {"sourceRecordings", {a, b}},  // what the user picked, for the list and the editor to name
                    {"trmSegmentManifest",
                     {{{"path", copy_a}, {"originalPath", a}, {"globalStartSec", 0}},
                      {{"path", copy_b}, {"originalPath", b}, {"globalStartSec", 3}},
                      {{"path", "/elsewhere.wav"}}}}}));  // a path of no recording sent stays
    ASSERT_TRUE(manager().wait_until_idle(60s));

    // Without copies the notes keep the manifest as sent.
    const std::string plain = imported(request({a, b}, {{"sourceSegmentManifestJson", manifest.dump()}}));
    EXPECT_EQ(*platform::parse_json(stored(plain, "notes_json")), (json{{"trmSegmentManifest", manifest}}));
    // Without copies the jobs read the files in originals, and that local folder is removed when
    // the body ends, before TearDown waits. The wait therefore has to be here.
    ASSERT_TRUE(manager().wait_until_idle(60s));
}

// The row is made before the copy is tried, so a failed copy leaves a row behind. It must say what
// went wrong and must not point at any file.
TEST_F(IntakeTest, FailedImportMarksItsRowFailed) {
    auto failed = import(request({"/nowhere/hearing.wav"}, {{"copySourceAudioToLibrary", true}}));
    const std::string text = "Failed to copy source audio into library: No such file or directory (os error 2)";
    EXPECT_EQ(outcome(failed), "error: " + text);
    // The failed import answers an error instead of an id, so the row has to be looked up in the
    // store.
    const std::string id = only_row();
    EXPECT_EQ(stored(id, "status"), "ERROR");
    // The same text the caller received; the "error: " in front of it above comes from outcome().
    EXPECT_EQ(stored(id, "error_message"), text);
    EXPECT_EQ(stored(id, "file_url"), "NULL");
    EXPECT_EQ(stored(id, "opened_from_path"), "NULL");
    EXPECT_TRUE(kinds(id).empty()) << "no job for a failed import";
}

// The request's recordings are paths like any path argument: a relative one (which would name a
// file of whatever folder the core runs in) and one with a NUL (which the system would cut short)
// are refused before any row is made.
TEST_F(IntakeTest, RecordingPathsFollowThePathRules) {
    struct Case { std::string file; std::string error; };
    // The second path is built with an explicit length of 23: 18 characters up to ".wav", the NUL,
    // and 4 for ".txt". Built from the literal alone it would end at the NUL and be an ordinary
    // absolute path.
    const Case cases[] = {
        {"court/hearing.wav", "files must be an absolute path"},
        {std::string("/court/hearing.wav\0.txt", 23), "files must not contain a NUL character"},
    };
    for (const auto& c : cases) {
        // A valid recording stands first, so the check has to reach every file of the request and
        // not just the first.
        EXPECT_EQ(outcome(import(request({fixture("speech.wav"), c.file}))),
                  "error: invalid args `request` for command `process_audio_files`: " + c.error);
    }
    auto rows = store::get_all_zevuzoreduz_sync();
    EXPECT_TRUE(!rows || rows->empty()) << "no row stored";
}
