// Opening a package as a new transcript: a synced package read back whole, and packages shaped to
// fail at each step, with what each failure leaves in the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "analysis/peaks_cache.hpp"
#include "package/document_sync.hpp"
#include "package/manifest.hpp"
#include "package/package_build.hpp"
#include "package/package_import.hpp"
#include "package/tests/crafted_packages.hpp"
#include "store/audio_chunks.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/peak_memory.hpp"

using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// Set on the source row and expected back after the import. The comparisons parse both sides, so
// the order of keys and the spacing do not matter. The two words also give the expected full text,
// "Good morning".
const json kWords = json::parse(R"([{"word":"Good","start":0.0,"end":0.4,"speaker":"A"},{"word":"morning","start":0.5,"end":0.9,"speaker":"A"}])");
const json kSteps = json::parse(R"([{"status":"done","stepId":"format"}])");
const json kProvenance = json::parse(R"({"recipeId":"court","runId":"r1"})");

// Gives -1 when the query fails. Tests take the count after SetUp and compare with it later, since
// the source transcript already has a row.
std::int64_t row_count() {
    auto db = store_fixtures::open_current();
    auto st = db.query_row("SELECT COUNT(*) FROM simple_zevuzoreduz");
    return st ? st->i64(0).value_or(-1) : -1;
}

std::string timing_events(const std::string& id) { return stored(id, "timing_events_json"); }

// A transcript with words, review state, steps, chunks, peaks and a recipe run, synced into
// "{dir}/hearing.tavik".
class PackageImport : public ::testing::Test {
protected:
    // Every column is filled before the sync, because the package carries what the store holds at
    // that moment. A fatal failure here keeps the test's body from running, so the tests may rely
    // on package being set.
    void SetUp() override {
        audio = dir.path() + "/hearing.wav";
        ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 1 -ar 16000 '" +
                                   audio + "'"));
        store_fixtures::insert_transcript("src", "2026-01-01T00:00:00+00:00", "hearing.wav");
        // set_raw puts its last argument into the statement as SQL, so text has to be quoted, by
        // sql_text or by hand as in 'IN_REVIEW', while the number 42.5 stands bare.
        set_raw("src", "source_file_path", sql_text(audio));
        set_raw("src", "raw_json", sql_text(kWords.dump()));
        set_raw("src", "reviewer_status", "'IN_REVIEW'");
        set_raw("src", "progress_percent", "42.5");
        set_raw("src", "notes_json", sql_text(R"({"note":"check the exhibit"})"));
        set_raw("src", "case_title", sql_text("State v. Doe"));
        set_raw("src", "case_metadata", sql_text("Judge Lee, courtroom 4"));
        set_raw("src", "step_results", sql_text(kSteps.dump()));
        set_raw("src", "channel_peaks_json", sql_text(R"({"0":[0.5,0.25]})"));
        // The provenance is stored in the form the import is expected to write back: an array with
        // one event whose kind is "recipe.provenance".
        set_raw("src", "timing_events_json", sql_text(json::array({{{"kind", "recipe.provenance"}, {"value", kProvenance}}}).dump()));
        // One chunk on channel -1, from second 0 to 1, whose file is the original recording. It is
        // there so that the import can be seen to leave it out.
        ASSERT_TRUE(store::save_audio_chunks("src", {{-1, 0, audio, 0, 1, 1, std::nullopt}}));
        // Two bins over one second, with two minima and two maxima. The number of bins and the
        // lengths of both arrays have to agree, or the peaks are refused.
        ASSERT_TRUE(analysis::save_waveform_peaks("src", 2, 1.0, "[-0.5,-0.25]", "[0.5,0.25]"));
        auto synced = tavik_document::sync_tavik_document_for_transcript("src");
        ASSERT_TRUE(synced) << synced.error();
        package = *synced;
    }
    // The real package with its "transcript.json" replaced by `payload`.
    std::string with_payload(const std::string& name, const json& payload) {
        // Only transcript.json is replaced; the manifest and the audio stay those of the synced
        // package. The name matters beyond the file: the import unpacks into a folder named after
        // its stem, and opening the same path twice gives the same transcript, so each payload
        // needs a name of its own.
        const std::string out = dir.path() + "/" + name;
        package_tests::craft(dir.path(), out, {{"base", package}, {"files", {{{"name", "transcript.json"}, {"data", payload.dump()}}}}});
        return out;
    }
    Result<std::string> import(const std::string& path) { return tavik_document::open_transcript_from_tavik_package(path); }

    TempHome home;
    TempDir dir;
    std::string audio, package;
};
}  // namespace

TEST_F(PackageImport, SyncedPackageComesBackWhole) {
    // The package as another machine receives it, beside no transcript yet.
    std::filesystem::create_directories(dir.path() + "/received");
    // A copy at a path that no transcript has as its document. Opening the original path would
    // only return "src" and import nothing.
    const std::string received = dir.path() + "/received/hearing.tavik";
    std::filesystem::copy_file(package, received);
    testing_support::Harness h;
    auto opened = h.invoke("open_transcript_from_tavik_package", {{"tavikPath", received}});
    ASSERT_TRUE(opened) << opened.error();
    const std::string a = opened->get<std::string>();
    // Both columns name the received copy and not the path the package was first written to, so
    // later syncs of this transcript write to the copy.
    EXPECT_EQ(stored(a, "opened_from_path"), received);
    EXPECT_EQ(stored(a, "tavik_document_path"), received);
    EXPECT_EQ(stored(a, "filename"), "hearing.tavik");
    EXPECT_EQ(stored(a, "case_title"), "State v. Doe") << "the window's title";
    EXPECT_EQ(stored(a, "case_metadata"), "Judge Lee, courtroom 4") << "plain-text case details";
    EXPECT_EQ(stored(a, "status"), "DONE");
    EXPECT_EQ(stored(a, "full_text"), "Good morning");
    EXPECT_EQ(stored(a, "rendered_text"), "Good morning");
    EXPECT_EQ(json::parse(stored(a, "raw_json")), kWords);
    EXPECT_EQ(stored(a, "reviewer_status"), "IN_REVIEW");
    EXPECT_EQ(stored(a, "progress_percent"), "42.5");
    EXPECT_EQ(stored(a, "notes_json"), R"({"note":"check the exhibit"})");
    EXPECT_EQ(json::parse(stored(a, "step_results")), kSteps);
    EXPECT_EQ(stored(a, "channel_peaks_json"), R"({"0":[0.5,0.25]})");
    // The sender's recording still exists on this disk under its old path, and it is nevertheless
    // not taken as the source.
    EXPECT_EQ(stored(a, "source_file_path"), stored(a, "file_url")) << "the package's own audio is the source";
    // The audio is unpacked beside the package into a hidden folder named after the package's
    // stem, under the file name the entry was given from hearing.wav.
    const std::string cache = dir.path() + "/received/.hearing_tavik_assets";
    EXPECT_EQ(stored(a, "file_url"), cache + "/hearing.flac") << "playback from the package's audio";
    EXPECT_EQ(json::parse(timing_events(a)), json::array({{{"kind", "recipe.provenance"}, {"value", kProvenance}}}));

    auto chunks = store::get_audio_chunks(a);
    ASSERT_TRUE(chunks) << chunks.error();
    EXPECT_TRUE(chunks->empty()) << "the sender's chunk files are no audio of this transcript: it plays the package's";
    auto peaks = analysis::get_waveform_peaks(a);
    // There are two levels to test: the outer one is empty when the read failed, the inner one
    // when no peaks are stored.
    ASSERT_TRUE(peaks && *peaks);
    EXPECT_EQ((**peaks).bins, 2u);
    // 0.5 and 0.25 are exact in binary, so the floats can be compared for equality after their way
    // through JSON.
    EXPECT_EQ((**peaks).max, (std::vector<float>{0.5f, 0.25f}));

    // The next sync carries the package's audio over, and with it the record of where it came from.
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript(a));
    // Read again from the package after the sync. The row's source is now the unpacked FLAC, yet
    // the manifest must still name the WAV that the audio was first made from.
    auto manifest = tavik_document::read_manifest_from_zip(received);
    ASSERT_TRUE(manifest && *manifest);
    EXPECT_EQ((*manifest)->primaryAudioOriginalPath, audio);
}

// A package is one transcript's document: opening it again, under any spelling, opens that
// transcript instead of a second one that would write the same file in turn.
TEST_F(PackageImport, ReopeningOpensItsTranscript) {
    std::filesystem::create_directories(dir.path() + "/received");
    const std::string received = dir.path() + "/received/hearing.tavik";
    std::filesystem::copy_file(package, received);
    const auto rows = row_count();
    // An error is turned into the text "failed", which equals no id, so a failing import shows up
    // as a mismatch and is not dereferenced.
    EXPECT_EQ(import(package).value_or("failed"), "src") << "the live document opens its own transcript";
    auto first = import(received);
    ASSERT_TRUE(first) << first.error();
    EXPECT_NE(*first, "src");
    EXPECT_EQ(import(received).value_or("failed"), *first);
    EXPECT_EQ(import(dir.path() + "/received/./hearing.tavik").value_or("failed"), *first) << "the same file";
    // Four opens, one new row: opening the live document adds none, and of the three opens of the
    // copy only the first adds one.
    EXPECT_EQ(row_count(), rows + 1);
}

TEST_F(PackageImport, PayloadReadings) {
    // value is the text expected in the column after the import, with "NULL" standing for an empty
    // column. A nullptr means that the expected value is known only after the import: the row's
    // own file_url.
    struct Case { const char* why; json payload; const char* column; const char* value; };
    // Each payload replaces the whole transcript.json, so nothing of the source row's words, title
    // or steps shows through; that is why an absent title reads as NULL. In these initializers {1}
    // becomes the JSON array [1]. Of the four entries "a", 3, no word and "b", only two have a
    // text, which gives "a b" and a count of 2.
    const Case cases[] = {
        {"no status is COMPLETED", {{"version", 2}}, "status", "COMPLETED"},
        {"a null status too", {{"version", 7}, {"status", nullptr}}, "status", "COMPLETED"},
        {"blank audioPath falls back to the package audio", {{"audioPath", "   "}}, "source_file_path", nullptr},
        {"the sender's audioPath is no source either", {{"audioPath", "  /rec/a.wav "}}, "source_file_path", nullptr},
        {"recipe steps win over stepResults", {{"stepResults", {1}}, {"recipeExecution", {{"steps", {2}}}}}, "step_results", "[2]"},
        {"steps that are no array leave stepResults", {{"stepResults", {1}}, {"recipeExecution", {{"steps", "x"}}}}, "step_results", "[1]"},
        {"an empty steps array is kept", {{"recipeExecution", {{"steps", json::array()}}}}, "step_results", "[]"},
        {"neither is NULL", {{"version", 2}}, "step_results", "NULL"},
        {"words without a text word add nothing", {{"words", {{{"word", "a"}}, {{"word", 3}}, {{"start", 1}}, {{"word", "b"}}}}}, "full_text", "a b"},
        {"the list counts the words with a text", {{"words", {{{"word", "a"}}, {{"word", 3}}, {{"start", 1}}, {{"word", "b"}}}}},
         "word_count_final", "2"},
        {"no words is empty text", {{"words", json::array()}}, "raw_json", "[]"},
        {"and no words counted", {{"words", json::array()}}, "word_count_final", "0"},
        {"an empty paragraph list is NULL", {{"paragraphs", json::array()}}, "paragraphs_json", "NULL"},
        {"an empty channelPeaks object is skipped", {{"channelPeaks", json::object()}}, "channel_peaks_json", "NULL"},
        {"so is an array", {{"channelPeaks", {1}}}, "channel_peaks_json", "NULL"},
        {"a null provenance is still an event", {{"recipeExecution", {{"provenance", nullptr}}}}, "timing_events_json",
         R"([{"kind":"recipe.provenance","value":null}])"},
        {"no provenance, no event", {{"recipeExecution", {{"steps", json::array()}}}}, "timing_events_json", "NULL"},
        {"case details as text", {{"caseDetails", "Judge Lee"}}, "case_metadata", "Judge Lee"},
        {"case details as an object win", {{"caseMetadata", {{"court", "4"}}}, {"caseDetails", "x"}}, "case_metadata", R"({"court":"4"})"},
        {"a case title", {{"caseTitle", "State v. Doe"}}, "case_title", "State v. Doe"},
        {"an older package has none", {{"version", 2}}, "case_title", "NULL"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The running number gives case0.tavik, case1.tavik and so on. With one shared name the
        // second case would open the first case's transcript again and its payload would never be
        // read.
        auto id = import(with_payload(fmt::format("case{}.tavik", n++), c.payload));
        ASSERT_TRUE(id) << c.why << ": " << id.error();
        const std::string expected = c.value ? c.value : stored(*id, "file_url");
        EXPECT_EQ(stored(*id, c.column), expected) << c.why;
    }
}

// The payload's audioPath names a file on the sender's disk. Here it names a private recording
// on this one, and the manifest names no primary entry, so a sync that took the path as the
// source would encode that recording into the package and send it back out.
TEST_F(PackageImport, SendersAudioPathNeverBecomesTheSource) {
    const std::string secret = dir.path() + "/private/secret.wav";
    std::filesystem::create_directories(dir.path() + "/private");
    // Three seconds at 880 Hz, against the package's one second. The length is what tells the two
    // recordings apart at the end of the test.
    ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=880:duration=3 -ac 1 -ar 16000 '" +
                               secret + "'"));
    auto manifest = tavik_document::read_manifest_from_zip(package);
    ASSERT_TRUE(manifest && *manifest);
    (*manifest)->primaryAudioEntry.reset();  // it plays as its one channel
    // The manifest is changed as a parsed value and written back with manifest_to_json, so it
    // stays well formed. The old primary entry becomes the only channel entry, which leaves the
    // package playable without a primary.
    ASSERT_TRUE((*manifest)->audioFormat);
    (*manifest)->audioFormat->perChannelEntries = {(*manifest)->audioFormat->primaryEntry};
    const std::string crafted = dir.path() + "/crafted.tavik";
    // Chunks play as the transcript's audio: one names the recording, one the package's own audio.
    const std::string cache = dir.path() + "/.crafted_tavik_assets/";
    // The second chunk's path has to match the place where the import will unpack this package,
    // ".crafted_tavik_assets" for crafted.tavik. Without that match both chunks would count as
    // foreign and the test could not show that the right one is kept.
    const json chunks = {{{"channelIndex", -1}, {"chunkIndex", 0}, {"filePath", secret}, {"globalStartSec", 0},
                          {"globalEndSec", 3}, {"durationSec", 3}},
                         {{"channelIndex", 0}, {"chunkIndex", 0}, {"filePath", cache + "hearing.flac"}, {"globalStartSec", 0},
                          {"globalEndSec", 1}, {"durationSec", 1}}};
    package_tests::craft(dir.path(), crafted,
                         {{"base", package},
                          {"files", {{{"name", "transcript.json"},
                                      {"data", json{{"audioPath", secret}, {"words", kWords}, {"audioChunks", chunks}}.dump()}},
                                     {{"name", "manifest.json"}, {"data", tavik_package::manifest_to_json(**manifest)}}}}});
    auto id = import(crafted);
    ASSERT_TRUE(id) << id.error();
    // The source must lie inside the package's own cache folder, although audioPath names a file
    // that exists and could be read.
    EXPECT_TRUE(stored(*id, "source_file_path").starts_with(cache)) << stored(*id, "source_file_path");
    auto kept = store::get_audio_chunks(*id);
    ASSERT_TRUE(kept) << kept.error();
    // Exactly one is left of the two chunks, the one whose file the package itself brought; the
    // next check confirms it by comparing its path with the file that plays.
    ASSERT_EQ(kept->size(), 1u) << "only the chunk of the package's own audio";
    EXPECT_EQ((*kept)[0].filePath, stored(*id, "file_url"));

    // The next sync carries the package's own audio over; the private recording goes nowhere.
    auto synced = tavik_document::sync_tavik_document_for_transcript(*id);
    ASSERT_TRUE(synced) << synced.error();
    auto after = tavik_document::read_manifest_from_zip(*synced);
    ASSERT_TRUE(after && *after);
    // The manifest is read from the package after the sync, and neither the primary's original
    // path nor that of any asset may be the private file.
    EXPECT_NE((*after)->primaryAudioOriginalPath, secret);
    for (const auto& asset : (*after)->assets) EXPECT_NE(asset.originalPath, secret);
    const auto duration = command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + stored(*id, "file_url") + "'");
    ASSERT_TRUE(duration);
    // The paths alone could look right while the content was wrong, so the length is measured as
    // well. The private recording would give about 3 seconds, far outside the tolerance of 0.1.
    EXPECT_NEAR(std::stod(*duration), 1.0, 0.1) << "the package's own second of audio, not the private recording";
}

TEST_F(PackageImport, RefusedBeforeAnyRow) {
    // These four files differ in how they begin. Without the letters PK at the start, as in the
    // JSON, the empty file and the single "P", the expected text is the one for old JSON packages;
    // "PK but no archive" gets past that and must fail as an invalid archive.
    write_file(dir.path() + "/legacy.tavik", R"({"version":1})");
    write_file(dir.path() + "/empty.tavik", "");
    write_file(dir.path() + "/one.tavik", "P");
    write_file(dir.path() + "/junk.tavik", "PK but no archive");
    package_tests::craft(dir.path(), dir.path() + "/nested.tavik",
                         {{"base", package}, {"drop", {"transcript.json"}}, {"files", {{{"name", "data/transcript.json"}, {"data", "{}"}}}}});
    // Two entries of one name: this reader would take one, unzip and Python the other.
    for (const char* name : {"transcript.json", "manifest.json", "audio/hearing.flac"})
        package_tests::craft(dir.path(), dir.path() + "/twice-" + std::string(name).substr(0, 5) + ".tavik",
                             {{"base", package}, {"files", {{{"name", name}, {"data", "{}"}}, {{"name", name}, {"data", "{\"words\":[]}"}}}}});
    // A chunk that is valid by itself. The case below lists it twice, so the only thing wrong
    // there is the repeated pair of channel -1 and chunk 0.
    const json chunk = {{"channelIndex", -1}, {"chunkIndex", 0}, {"filePath", audio}, {"globalStartSec", 0},
                        {"globalEndSec", 1}, {"durationSec", 1}};
    // Only the start of each error is compared, because several of the texts go on with a path or
    // a position.
    struct Case { std::string path; std::string error_start; };
    const std::string legacy = tavik_document::kLegacyJsonPackageText;
    // In the numeric cases one thing is wrong at a time. bins 3 comes with one minimum and one
    // maximum, so the lengths disagree; 1e39 is a valid JSON number but beyond the largest float,
    // about 3.4e38, so it has no finite value as a peak. The missing fields have to be named in
    // the error, which tells the sender's side what to add.
    const Case cases[] = {
        {dir.path() + "/legacy.tavik", legacy},  // JSON named like a package
        {dir.path() + "/empty.tavik", legacy},
        {dir.path() + "/one.tavik", legacy},
        {dir.path() + "/junk.tavik", "Invalid .tavik package: "},
        {dir.path() + "/nested.tavik", "transcript.json missing in package: "},  // only inside a folder
        {with_payload("nofile.tavik", {{"audioChunks", {{{"channelIndex", 0}, {"chunkIndex", 0}, {"globalStartSec", 0},
                                                          {"globalEndSec", 1}, {"durationSec", 1}}}}}),
         "Invalid transcript.json: missing field `filePath`"},
        {with_payload("nomax.tavik", {{"waveformPeaks", {{"bins", 1}, {"duration", 1}, {"min", {0}}}}}),
         "Invalid transcript.json: missing field `max`"},
        // Payloads the store would refuse half-way are refused whole, before the row.
        {with_payload("mismatch.tavik", {{"waveformPeaks", {{"bins", 3}, {"duration", 1}, {"min", {0}}, {"max", {0}}}}}),
         "Invalid transcript.json: Peaks length mismatch: bins 3 min 1 max 1"},
        {with_payload("infinite.tavik", {{"waveformPeaks", {{"bins", 1}, {"duration", 1}, {"min", {0}}, {"max", {1e39}}}}}),
         "Invalid transcript.json: Invalid peaks_max JSON: invalid type: null, expected f32"},
        {with_payload("samechunk.tavik", {{"audioChunks", {chunk, chunk}}}),
         "Invalid transcript.json: two audio chunks are channel -1 chunk 0"},
        // A speaker of 30,000 digits: longer than any name, refused as it is read.
        {with_payload("longspeaker.tavik", {{"words", {{{"word", "w"}, {"start", 0}, {"end", 1},
                                                         {"speaker", "speaker" + std::string(30000, '7')}}}}}),
         "Invalid transcript.json: a word's speaker is longer than 1000 bytes"},
        {dir.path() + "/missing.tavik", "Failed to open file: "},
        {dir.path() + "/twice-trans.tavik", "Invalid .tavik package: two entries are named transcript.json"},
        {dir.path() + "/twice-manif.tavik", "Invalid .tavik package: two entries are named manifest.json"},
        {dir.path() + "/twice-audio.tavik", "Invalid .tavik package: two entries are named audio/hearing.flac"},
    };
    // Taken after all the packages are made and before the first import, so a change can come only
    // from the loop below.
    const auto rows = row_count();
    for (const auto& c : cases) {
        auto id = import(c.path);
        ASSERT_FALSE(id) << c.path;
        EXPECT_TRUE(id.error().starts_with(c.error_start)) << c.path << ": " << id.error();
    }
    EXPECT_EQ(row_count(), rows);
    // The payload and the entry names must be checked before any audio is unpacked, since
    // otherwise a refused package would leave its cache folder behind. The folder names follow
    // from the file stems, and the "twice-" stems carry the first five characters of the doubled
    // entry's name.
    for (const char* cache : {"/.nofile_tavik_assets", "/.twice-manif_tavik_assets", "/.twice-audio_tavik_assets",
                              "/.mismatch_tavik_assets", "/.infinite_tavik_assets", "/.samechunk_tavik_assets"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() + cache)) << cache << ": nothing extracted";
}

TEST_F(PackageImport, TranscriptBombFailsFlat) {
    const std::string bomb = dir.path() + "/bomb.tavik";
    // 2ll << 30 is 2 GiB; the ll is needed because the value does not fit a 32-bit int. The error
    // expected below shows that the entry declares only 1024 bytes, so a reader that believes the
    // declared size and one that inflates without a limit are both put to the test.
    package_tests::craft(dir.path(), bomb, {{"base", package}, {"drop", {"transcript.json"}}, {"bomb", "transcript.json"}, {"bombBytes", 2ll << 30}});
    const auto rows = row_count();
    // Starts as an error with a text of its own. If the import never ran, the comparison with the
    // expected error would fail and show that text.
    Result<std::string> id = std::unexpected(std::string("not imported"));
    const long growth_kib = testing_support::peak_growth_kib([&] { id = import(bomb); });
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "transcript.json inflates past its declared 1024 bytes");
    EXPECT_EQ(row_count(), rows);
    // The limit is 64 MiB, a thirty-second part of what the entry inflates to, so the reader has
    // to stop early and cannot hold the whole content.
    EXPECT_LT(growth_kib, 64 * 1024) << "peak memory flat (KiB)";
}

// A long hearing still opens, in bounded memory; a text of many small values is refused while it is
// read, before its values take their memory.
TEST_F(PackageImport, LargeTranscriptsWithinBounds) {
    std::string words = "[";
    // Word 0 becomes {"word":"word","start":0.5,"end":0.7,"speaker":"A"}, and each later one is
    // preceded by a comma and starts one second further on. The doubled braces are how the format
    // string writes a single one.
    for (int i = 0; i < 300000; ++i) words += fmt::format("{}{{\"word\":\"word\",\"start\":{}.5,\"end\":{}.7,\"speaker\":\"A\"}}", i ? "," : "", i, i);
    words += "]";
    write_file(dir.path() + "/large.json", R"({"version":2,"words":)" + words + "}");
    std::string zeros = R"({"paragraphs":[0)";
    // One zero is already there and the loop adds as many as the limit allows, so the zeros alone
    // exceed it by one. Built from the constant, the test follows when the limit is changed.
    for (size_t i = 0; i < tavik_document::kMaxTranscriptJsonValues; ++i) zeros += ",0";
    write_file(dir.path() + "/zeros.json", zeros + "]}");
    for (const char* name : {"large", "zeros"})
        package_tests::craft(dir.path(), fmt::format("{}/{}.tavik", dir.path(), name),
                             {{"base", package}, {"files", {{{"name", "transcript.json"}, {"dataFile", fmt::format("{}/{}.json", dir.path(), name)}}}}});
    // The texts are on disk by now. clear() alone may keep a string's memory, so shrink_to_fit
    // asks for it back before the growth is measured; the import should not be judged beside
    // buffers that the test no longer needs.
    words.clear();
    words.shrink_to_fit();
    zeros.clear();
    zeros.shrink_to_fit();

    Result<std::string> large = std::unexpected(std::string("not imported"));
    const long growth_mib = testing_support::peak_growth_kib([&] { large = import(dir.path() + "/large.tavik"); }) / 1024;
    ASSERT_TRUE(large) << large.error();
    // 300,000 words of four letters joined by 299,999 spaces make 1,499,999 characters, which is
    // 300,000 times 5 less one. A lost word or a doubled space would change the length.
    EXPECT_EQ(stored(*large, "full_text").size(), 300000u * 5 - 1);
    std::printf("peak resident growth opening 300,000 words: %ld MiB\n", growth_mib);
    EXPECT_LT(growth_mib, 512);

    auto zeros_import = import(dir.path() + "/zeros.tavik");
    ASSERT_FALSE(zeros_import);
    EXPECT_TRUE(zeros_import.error().starts_with("Invalid transcript.json: too many values at line 1 column ")) << zeros_import.error();

    // A small text of millions of empty objects costs far more than its values' count: refused
    // within a bounded growth.
    std::string empties = R"({"words":[{})";
    // The first object is already in the text, so counting from 1 gives 7.3 million in all. At
    // three characters each the text is only about 22 MB, while every object would take far more
    // than that once parsed.
    for (int i = 1; i < 7'300'000; ++i) empties += ",{}";
    write_file(dir.path() + "/empties.json", empties + "]}");
    empties.clear();
    empties.shrink_to_fit();
    package_tests::craft(dir.path(), dir.path() + "/empties.tavik",
                         {{"base", package}, {"files", {{{"name", "transcript.json"}, {"dataFile", dir.path() + "/empties.json"}}}}});
    Result<std::string> empties_import = std::unexpected(std::string("not imported"));
    const long empties_mib = testing_support::peak_growth_kib([&] { empties_import = import(dir.path() + "/empties.tavik"); }) / 1024;
    ASSERT_FALSE(empties_import);
    EXPECT_TRUE(empties_import.error().starts_with("Invalid transcript.json: too many values")) << empties_import.error();
    std::printf("peak resident growth refusing 7.3 million empty objects: %ld MiB\n", empties_mib);
    // Half of what the long hearing is allowed. A parser that built the values first and counted
    // them afterwards would reach its peak before it refused.
    EXPECT_LT(empties_mib, 256) << "refused before its values take their memory";
}

// Words a package could not carry are refused as soon as they are read, within a small part of
// what opening a long hearing costs: millions of bare strings in a package of about 100 kB, and
// one word of 60 MB in one of about 150 kB. The texts are written by Python, outside the measure.
TEST_F(PackageImport, HostileWordsRefusedWithinBoundedMemory) {
    // name serves as the stem of both the JSON file and the package, so the two shapes do not
    // share files or an unpacking folder.
    struct Shape {
        const char* name;
        const char* words;  // a Python expression
        const char* refusal;
    };
    const Shape shapes[] = {
        {"bare", "['a'] * 7_300_000", "Invalid transcript.json: invalid type: string \"a\", expected a word object at line 1 column "},
        {"long", "[{'word': 'x' * 60_000_000, 'start': 0, 'end': 1}]",
         "Invalid transcript.json: a word's text is longer than 4096 bytes at line 1 column "},
    };
    for (const auto& shape : shapes) {
        const std::string text = fmt::format("{}/{}.json", dir.path(), shape.name);
        // Three layers of quoting meet here. The doubled braces become the braces of a Python
        // dict, the Python code sits inside the shell's double quotes and so uses single quotes
        // itself, and json.dumps turns them into the double quotes that JSON needs. An expression
        // added to the table must hold no double quote.
        ASSERT_TRUE(command_output(fmt::format("python3 -c \"import json; open('{}', 'w').write(json.dumps({{'version': 2, 'words': {}}}))\"",
                                               text, shape.words)));
        const std::string crafted = fmt::format("{}/{}.tavik", dir.path(), shape.name);
        // dataFile hands over a path instead of the content, so a text of many megabytes does not
        // have to pass through this process as a JSON value.
        package_tests::craft(dir.path(), crafted, {{"base", package}, {"files", {{{"name", "transcript.json"}, {"dataFile", text}}}}});
        std::printf("%s: a package of %ju kB\n", shape.name, static_cast<std::uintmax_t>(std::filesystem::file_size(crafted) / 1000));
        const auto rows = row_count();
        // Default-constructed, it holds an empty string and counts as success, so the check for a
        // refusal also fails if the import was never run.
        Result<std::string> opened;
        const long growth_mib = testing_support::peak_growth_kib([&] { opened = import(crafted); }) / 1024;
        ASSERT_FALSE(opened) << shape.name;
        EXPECT_TRUE(opened.error().starts_with(shape.refusal)) << opened.error();
        EXPECT_EQ(row_count(), rows);
        std::printf("%s: peak resident growth refusing it: %ld MiB\n", shape.name, growth_mib);
        EXPECT_LT(growth_mib, 256) << shape.name;
    }
}

// The store refusing the chunks after the row, its words and its peaks were written: the import
// fails with the store's text and leaves no row and no peaks behind.
TEST_F(PackageImport, LateFailureStoresNothing) {
    auto db = store_fixtures::open_current();
    // The trigger is stored in the database and is not a temporary one, so it also acts on the
    // connection the import uses. It can be created only now: SetUp saves a chunk of its own and
    // would be refused as well.
    ASSERT_TRUE(db.exec_batch("CREATE TRIGGER no_chunks BEFORE INSERT ON audio_chunks BEGIN SELECT RAISE(ABORT, 'chunk table full'); END"));
    auto count = [&](const char* sql) {
        auto st = db.query_row(sql);
        return st ? st->i64(0).value_or(-1) : -1;
    };
    // These counts are not expected to be zero, since SetUp has stored a row, peaks and a chunk
    // for "src". Comparing with them also shows that undoing the failed import leaves the other
    // transcript's data alone.
    const auto rows = row_count();
    const auto peaks = count("SELECT COUNT(*) FROM waveform_peaks");
    const auto chunks = count("SELECT COUNT(*) FROM audio_chunks");
    auto manifest = tavik_document::read_manifest_from_zip(package);
    ASSERT_TRUE(manifest && *manifest);
    // The chunk must name the audio as it will be unpacked for late.tavik. A chunk with a foreign
    // path would be dropped before the insert, the trigger would never fire and the import would
    // succeed.
    const std::string own_audio = dir.path() + "/.late_tavik_assets/" + (*manifest)->assets.at(0).fileName;
    const json chunk = {{"channelIndex", -1}, {"chunkIndex", 0}, {"filePath", own_audio}, {"globalStartSec", 0},
                        {"globalEndSec", 1}, {"durationSec", 1}};
    // The payload brings something for each step before the chunks: words, channel peaks, waveform
    // peaks and provenance. All of it is valid, so the import gets as far as the trigger.
    auto late = import(with_payload("late.tavik", {{"waveformPeaks", {{"bins", 1}, {"duration", 1}, {"min", {0}}, {"max", {0}}}},
                                                   {"channelPeaks", {{"0", {1}}}}, {"audioChunks", {chunk}},
                                                   {"recipeExecution", {{"provenance", kProvenance}}}, {"words", kWords}}));
    ASSERT_FALSE(late);
    // The trigger's own text must appear in the error, which proves that the failure came at the
    // chunks and not earlier. Only then do the unchanged counts below mean that written data was
    // taken back.
    EXPECT_NE(late.error().find("chunk table full"), std::string::npos) << late.error();
    EXPECT_EQ(row_count(), rows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM waveform_peaks"), peaks);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audio_chunks"), chunks);
}

// Packages from another machine: their recording is only inside them. An older package, whose
// manifest names no primary audio, and one deleted after the import both keep syncing.
TEST_F(PackageImport, ImportedTranscriptsKeepSyncing) {
    // With the original recording gone, a sync that still looked for it would fail, so the audio
    // can come only from the package or from its unpacked cache.
    std::filesystem::remove(audio);
    // A version 1 manifest lists its assets but has no primaryAudioEntry. It replaces the base
    // package's manifest, while the audio entry it points to stays the real one.
    const json v1_manifest = {{"kind", "tavik-package"}, {"version", 1}, {"createdAt", "2025-01-01T00:00:00+00:00"},
                              {"assets", {{{"originalPath", audio}, {"entryPath", "audio/hearing.flac"}, {"fileName", "hearing.flac"}}}}};
    std::filesystem::create_directories(dir.path() + "/v1");
    std::filesystem::create_directories(dir.path() + "/gone");
    const std::string v1 = dir.path() + "/v1/hearing.tavik", gone = dir.path() + "/gone/hearing.tavik";
    package_tests::craft(dir.path(), v1, {{"base", package}, {"files", {{{"name", "manifest.json"}, {"data", v1_manifest.dump()}}}}});
    std::filesystem::copy_file(package, gone);

    for (const std::string& path : {v1, gone}) {
        auto id = import(path);
        ASSERT_TRUE(id) << path << ": " << id.error();
        // Deleted only after the import, when its audio has already been unpacked. The sync then
        // finds no package to carry audio over from and has to make the document anew at the same
        // path.
        if (path == gone) std::filesystem::remove(gone);
        auto synced = tavik_document::sync_tavik_document_for_transcript(*id);
        ASSERT_TRUE(synced) << path << ": " << synced.error();
        EXPECT_EQ(*synced, path);
        // If the manifest cannot be read, an empty object takes its place, and the check for a
        // string below fails with a readable message where parsing nothing would throw.
        auto manifest = json::parse(command_output("unzip -p '" + path + "' manifest.json").value_or("{}"));
        ASSERT_TRUE(manifest["primaryAudioEntry"].is_string()) << manifest.dump();
        // the older package's audio carried over; the deleted one's encoded again from the cache
        EXPECT_EQ(manifest["primaryAudioEntry"], path == v1 ? "audio/hearing.flac" : "audio/mix.flac");
        // The entry is unpacked straight into ffprobe. A pipe's exit status is that of its last
        // command, so audio that ffprobe cannot read leaves no value and fails the check; being
        // listed in the manifest is not enough.
        EXPECT_TRUE(command_output("unzip -p '" + path + "' " + manifest["primaryAudioEntry"].get<std::string>() +
                                   " | ffprobe -v error -i - -show_entries format=duration -of csv=p=0"))
            << "playable audio in " << path;
    }
}
