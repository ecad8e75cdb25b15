/*
 * Checks how lost playback audio of a TRM recording is noticed and rebuilt. The first test hands
 * rows straight to trm_playback_needs_regen, without a database. The RepairTest cases go through
 * the app: they store a transcript, let split_audio_channels make the mix and channel files,
 * damage or lose something, and call ensure_trm_playback_assets. They then compare the reply with
 * the files and the stored row, which have to agree after a repair. Splitting leaves background
 * jobs in the same folders, so the fixture waits for them before it is taken down.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/background_jobs.hpp"
#include "audio/playback_repair.hpp"
#include "audio/tests/audio_checks.hpp"
#include "jobs/job_manager.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;

// Only the files written here exist, so a case names a lost file by picking another name in the
// same folder. One byte of content is enough because this check looks at presence: the first case
// accepts an "x" as a mix.
TEST(PlaybackRepair, WhenPlaybackNeedsRebuilding) {
    testing_support::TempDir d;
    const std::string trm = d.path() + "/Hearing.TRM", mp3 = d.path() + "/talk.mp3";
    const std::string mix = d.path() + "/all_mix.mp3", ch1 = d.path() + "/ch1.mp3";
    for (const auto& f : {trm, mp3, mix, ch1}) testing_support::write_file(f, "x");
    auto files = [&](json mix_path, json channels) {
        return platform::dump_json(json{{"allMixPath", mix_path}, {"channelPaths", channels}});
    };
    using Opt = std::optional<std::string>;
    // An unset field stands for a NULL column, which is not the same as the blank texts in other
    // cases. regen is true only when a TRM source is still on disk and the playback data is
    // absent, unreadable or points to nothing.
    struct Case { Opt source; Opt file_url; Opt channel_files; bool regen; };
    const Case cases[] = {
        {trm, mix, files(mix, {ch1}), false},                        // everything on disk
        {mp3, std::nullopt, std::nullopt, false},                     // not from a TRM recording
        {d.path() + "/gone.trm", std::nullopt, std::nullopt, false},  // its recording is gone: nothing to rebuild from
        {std::nullopt, std::nullopt, std::nullopt, false},            // no source at all
        {"  " + trm + " \n", mix, files(mix, {ch1}), false},          // a padded source qualifies
        {trm, std::nullopt, files(mix, {ch1}), true},                 // no file_url
        {trm, " \t", files(mix, {ch1}), true},                        // a blank file_url
        {trm, " " + mix + " ", files(mix, {ch1}), false},             // file_url is looked up trimmed
        {trm, d.path() + "/old.mp3", files(mix, {ch1}), true},        // file_url gone
        {trm, mix, std::nullopt, true},                               // no channel_files
        {trm, mix, "{not json", true},                                // channel_files unreadable
        {trm, mix, files(" " + mix, {ch1}), true},                    // the mix path is looked up as stored
        {trm, mix, files(nullptr, {ch1}), true},                      // no mix path
        {trm, mix, files(mix, json::array()), true},                  // no channel paths
        {trm, mix, files(mix, {ch1, 3}), true},                       // a channel path that is no text
        {trm, mix, files(mix, {ch1, d.path() + "/ch2.mp3"}), true},   // a channel file gone
        {trm, mix, files(mix, {ch1, "  "}), true},                    // a blank channel path
    };
    for (const auto& c : cases) {
        store::Transcript row;
        row.source_file_path = c.source;
        row.file_url = c.file_url;
        row.channel_files = c.channel_files;
        EXPECT_EQ(audio::trm_playback_needs_regen(row), c.regen)
            << c.source.value_or("-") << " | " << c.file_url.value_or("-") << " | " << c.channel_files.value_or("-");
    }
    store::Transcript padded;
    padded.source_file_path = "  " + trm + " \n";
    EXPECT_EQ(audio::trm_source_path_for_repair(padded), trm) << "trimmed, its case kept";
}

namespace {
// Members are destroyed in reverse order, the harness first and the temporary folders after it.
// TearDown runs before that, so jobs are drained while the app and its folders still exist.
class RepairTest : public ::testing::Test {
protected:
    void SetUp() override { audio::set_peak_job_delay(std::chrono::milliseconds(0)); }
    // The delay is set outside the fixture and outlives it, so it goes back to kPeakJobDelay here;
    // otherwise later tests in the same process would run with zero.
    void TearDown() override {
        EXPECT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(std::chrono::seconds(30)));
        audio::set_peak_job_delay(audio::kPeakJobDelay);
    }
    Result<json> ensure(const std::string& id) { return h.invoke("ensure_trm_playback_assets", {{"transcriptId", id}}); }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

// An unknown transcript is an error, while one that needs no repair gets a successful reply with
// repaired false. The speech.mp3 source takes the second way, not being a TRM recording. Comparing
// the whole dump also catches an extra key.
TEST_F(RepairTest, Replies) {
    insert_transcript("t-mp3");
    set_raw("t-mp3", "source_file_path", sql_text(testing_support::fixture("speech.mp3")));
    EXPECT_EQ(ensure("nobody").error(), "Transcript not found");
    auto r = ensure("t-mp3");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->dump(), R"({"message":"TRM playback paths are present or this session is not TRM-based.","repaired":false})");
}

TEST_F(RepairTest, ADeletedMixIsRebuilt) {
    const std::string trm = tmp.path() + "/Court.TRM";
    fs::copy_file(testing_support::fixture("four_voices.trm"), trm);
    insert_transcript("t-trm");
    // The stored source has a space on both sides while the split below gets the clean path, so
    // the repair can succeed only if it trims what it reads from the row.
    set_raw("t-trm", "source_file_path", sql_text(" " + trm + " "));
    auto first = h.invoke("split_audio_channels", {{"filePath", trm}, {"transcriptId", "t-trm"}});
    ASSERT_TRUE(first) << first.error();
    const std::string mix = (*first)["all"];
    ASSERT_EQ(stored("t-trm", "file_url"), mix);
    EXPECT_FALSE(ensure("t-trm")->at("repaired")) << "nothing missing yet";

    fs::remove(mix);
    auto r = ensure("t-trm");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->dump(), R"({"message":"Rebuilt TRM channel split under Application Support (trm_split/).","repaired":true})");
    EXPECT_TRUE(fs::exists(mix));
    EXPECT_EQ(fs::path(stored("t-trm", "file_url")).filename(), "all_mix.mp3");
    EXPECT_EQ(stored("t-trm", "file_url"), mix) << "the same recording lands in the same folder";
    EXPECT_FALSE(ensure("t-trm")->at("repaired"));
}

TEST_F(RepairTest, AChannelFileCutShortIsRebuilt) {
    const std::string trm = tmp.path() + "/court.trm";
    fs::copy_file(testing_support::fixture("four_voices.trm"), trm);
    insert_transcript("t-short");
    set_raw("t-short", "source_file_path", sql_text(trm));
    auto first = h.invoke("split_audio_channels", {{"filePath", trm}, {"transcriptId", "t-short"}});
    ASSERT_TRUE(first) << first.error();
    const std::string ch2 = (*first)["channels"][1];

    // What an encoder stopped after a second leaves: a playable file of the wrong length.
    ASSERT_TRUE(jobs::ffmpeg_command({"-nostdin", "-loglevel", "error", "-y", "-t", "1", "-i", trm, "-af", "pan=mono|c0=c1",
                                      "-c:a", "libmp3lame", ch2})
                    .status()
                    ->success());
    // Guards the setup: the file has to be present but short, since a missing one would be caught
    // by looking for it. The intact channel runs about 8 s, so 1 s is clearly cut.
    ASSERT_LT(audio_testing::duration_of(ch2), 2.0);
    auto r = ensure("t-short");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->at("repaired"));
    EXPECT_NEAR(audio_testing::duration_of(ch2), 8.0, 0.2);
    EXPECT_FALSE(ensure("t-short")->at("repaired")) << "whole files are left alone";
}

// A hearing of two recordings plays from their join. Its repair joins both again, and a repair that
// could only rebuild part of it never cuts the recorded playback short.
TEST_F(RepairTest, AHearingOfTwoRecordingsIsRebuiltWhole) {
    const std::string first = tmp.path() + "/court_0900.trm", second = tmp.path() + "/court_0910.trm";
    fs::copy_file(testing_support::fixture("four_voices.trm"), first);
    fs::copy_file(testing_support::fixture("four_voices_b.trm"), second);
    const double hearing = audio_testing::duration_of(first) + audio_testing::duration_of(second);
    const std::string manifest =
        platform::dump_json(json{{"trmSegmentManifest", {{{"path", first}}, {{"path", second}}}}});
    // What a run leaves: the joined hearing split and stored; then its mix is lost.
    auto played = [&](const std::string& id) {
        // source_file_path names just the first recording; the second is known only from the
        // manifest in notes_json. A repair that ignored the notes would come out one recording
        // short.
        insert_transcript(id);
        set_raw(id, "source_file_path", sql_text(first));
        set_raw(id, "notes_json", sql_text(manifest));
        auto joined = h.invoke("concatenate_trm_files", {{"filePaths", {first, second}}, {"transcriptId", id}});
        EXPECT_TRUE(joined) << joined.error();
        auto split = h.invoke("split_audio_channels", {{"filePath", (*joined)["file_path"]}, {"transcriptId", id}});
        EXPECT_TRUE(split) << split.error();
        EXPECT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(std::chrono::seconds(30)));
        fs::remove((*split)["all"].get<std::string>());
    };

    played("t-two");
    auto r = ensure("t-two");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->at("repaired"));
    auto files = *platform::parse_json(stored("t-two", "channel_files"));
    EXPECT_NEAR(audio_testing::duration_of(stored("t-two", "file_url")), hearing, 0.3) << "both recordings are heard";
    for (const auto& ch : files["channelPaths"]) EXPECT_NEAR(audio_testing::duration_of(ch), hearing, 0.3);
    EXPECT_NEAR(std::stod(stored("t-two", "duration")), hearing, 0.3);

    // Without the list only the first recording is known: its split is shorter and is not stored.
    const std::string lost = platform::dump_json(json{{"allMixPath", tmp.path() + "/gone.mp3"}, {"duration", hearing}});
    // channel_files gives the full length but names a mix that does not exist, so the row asks for
    // a repair and also tells how long the playback was.
    auto lost_playback = [&](const std::string& id, const std::string& notes) {
        insert_transcript(id);
        set_raw(id, "source_file_path", sql_text(first));
        // set_raw takes SQL text, so missing notes are written as the bare word NULL; quoted, they
        // would be stored as a string.
        set_raw(id, "notes_json", notes.empty() ? "NULL" : sql_text(notes));
        set_raw(id, "channel_files", sql_text(lost));
    };
    lost_playback("t-unlisted", "");
    auto refused = ensure("t-unlisted");
    ASSERT_FALSE(refused);
    // The middle of the message holds lengths that depend on the audio, so only its fixed ends are
    // compared.
    EXPECT_TRUE(refused.error().starts_with("Rebuilt playback lasts ") && refused.error().ends_with("; it was kept"))
        << refused.error();
    EXPECT_EQ(stored("t-unlisted", "channel_files"), lost);

    // A listed recording that is gone: nothing to rebuild the whole hearing from.
    lost_playback("t-gone", manifest);
    // The first recording stays on disk, so a partial rebuild would still be possible. The reply
    // is a plain repaired false, unlike the error for t-unlisted, where the shortfall shows only
    // in the rebuilt length.
    fs::rename(second, second + ".moved");
    auto gone = ensure("t-gone");
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(gone->dump(), R"({"message":"Not every recording of this hearing is on disk to rebuild its channel audio.","repaired":false})");
}
