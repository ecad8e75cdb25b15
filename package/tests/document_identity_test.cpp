// A live document is known by what it holds: a colleague's package saved over it, another
// recording's package copied over it, a deleted or moved document of four channels, a re-exported
// source and two recordings of one stem, each through the sync, the open and the playback request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <set>

#include "package/document_identity.hpp"
#include "package/tests/document_fixtures.hpp"
#include "package/document_sync.hpp"
#include "package/package_import.hpp"
#include "package/package_playback.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;
using testing_support::command_output;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TempHome;

using package_tests::synced;
using package_tests::tone;
using package_tests::transcript_on;

namespace {
std::string words(const std::string& text) {
    return json::array({{{"word", text}, {"start", 0.0}, {"end", 0.5}, {"speaker", "A"}}}).dump();
}

std::string opened(const std::string& package) {
    auto id = tavik_document::open_transcript_from_tavik_package(package);
    EXPECT_TRUE(id) << package << ": " << id.error();
    return id.value_or("");
}

std::string entry(const std::string& package, const std::string& name) {
    return command_output(fmt::format("unzip -p '{}' '{}'", package, name)).value_or("");
}
json manifest(const std::string& package) { return json::parse(entry(package, "manifest.json")); }
std::string transcript_words(const std::string& package) {
    return json::parse(entry(package, "transcript.json"))["words"][0]["word"].get<std::string>();
}

// Name, size and CRC of each FLAC entry, as unzip lists them.
std::string audio_listing(const std::string& package) {
    return command_output("unzip -v '" + package + "' | awk '/[.]flac$/ {print $1, $7, $8}'").value_or("");
}
std::size_t count_lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::string probed_frequency_hint(const std::string& file) {
    // The tones differ in their zero crossings per second; astats reports it directly.
    return command_output(fmt::format("ffmpeg -hide_banner -nostats -i '{}' -af astats=metadata=1:reset=0 -f null - 2>&1 | "
                                      "awk -F': ' '/Zero crossings rate/ {{print $2; exit}}'", file))
        .value_or("");
}
}  // namespace

// The user sends the document, a colleague corrects it in a transcript of their own and sends it
// back; the user saves it over the live document. Opening it shows the corrections, the sync the
// editor starts on open never writes over them, and the user's own transcript keeps a document
// of its own beside it.
TEST(DocumentIdentity, ReceivedCorrectionsAreNeverOverwritten) {
    TempHome home;
    TempDir dir, colleague;
    transcript_on("mine", tone(dir.path() + "/hearing.wav", 440), "hearing.wav");
    set_raw("mine", "raw_json", sql_text(words("original")));
    const std::string document = synced("mine");
    ASSERT_EQ(document, dir.path() + "/hearing.tavik");

    const std::string sent = colleague.path() + "/hearing.tavik";
    fs::copy_file(document, sent);
    const std::string theirs = opened(sent);
    ASSERT_NE(theirs, "mine");
    set_raw(theirs, "raw_json", sql_text(words("corrected")));
    ASSERT_EQ(synced(theirs), sent);
    ASSERT_EQ(audio_listing(sent), audio_listing(document)) << "the colleague's sync carried the same audio over";
    EXPECT_NE(manifest(sent)["documentId"], manifest(document)["documentId"]) << "but writes a document of its own";

    // Saved over the live document, then the editor's sync of the open transcript: kept.
    fs::copy_file(sent, document, fs::copy_options::overwrite_existing);
    const std::string received = read_file(document);
    EXPECT_EQ(synced("mine"), dir.path() + "/hearing (2).tavik") << "the user's transcript keeps its own beside it";
    EXPECT_EQ(read_file(document), received) << "the corrections are never written over";
    EXPECT_EQ(transcript_words(dir.path() + "/hearing (2).tavik"), "original");
    EXPECT_EQ(stored("mine", "tavik_document_path"), dir.path() + "/hearing (2).tavik");

    // Opening it opens the corrections as their own transcript; the user's still opens as before.
    const std::string corrections = opened(document);
    EXPECT_NE(corrections, "mine");
    EXPECT_NE(corrections, theirs);
    EXPECT_EQ(json::parse(stored(corrections, "raw_json"))[0]["word"], "corrected");
    EXPECT_EQ(opened(dir.path() + "/hearing (2).tavik"), "mine");
    EXPECT_EQ(opened(document), corrections) << "and opening it again finds that transcript";
    EXPECT_EQ(synced(corrections), document);
    EXPECT_EQ(transcript_words(document), "corrected");
}

// The same through a case-folder link pointed at another folder with a package of the same name:
// opening it opens that package as its own transcript, the other folder's package and cache stay
// as they are, and the transcript whose document it was writes its own beside it.
TEST(DocumentIdentity, ARepointedCaseFolderKeepsBoth) {
    TempHome home;
    TempDir dir, other;
    const std::string folder = dir.path() + "/case", a = dir.path() + "/a", b = other.path();
    fs::create_directories(a);
    transcript_on("mine", tone(a + "/hearing.wav", 440), "hearing.wav");
    transcript_on("theirs", tone(b + "/hearing.wav", 880), "hearing.wav");
    ASSERT_EQ(synced("theirs"), b + "/hearing.tavik");
    const std::string their_package = read_file(b + "/hearing.tavik"), their_audio = read_file(stored("theirs", "file_url"));
    fs::create_directory_symlink(a, folder);
    set_raw("mine", "tavik_document_path", sql_text(folder + "/hearing.tavik"));
    ASSERT_EQ(synced("mine"), folder + "/hearing.tavik");
    ASSERT_EQ(opened(folder + "/hearing.tavik"), "mine");

    fs::remove(folder);
    fs::create_directory_symlink(b, folder);  // the link now leads to the other folder's package
    EXPECT_EQ(opened(folder + "/hearing.tavik"), "theirs") << "the package there is the other transcript's own document";
    EXPECT_EQ(synced("mine"), folder + "/hearing (2).tavik");
    EXPECT_EQ(read_file(b + "/hearing.tavik"), their_package) << "the other folder's package is never written";
    EXPECT_EQ(read_file(stored("theirs", "file_url")), their_audio) << "nor its cache moved or overwritten";
    EXPECT_EQ(probed_frequency_hint(b + "/.hearing (2)_tavik_assets/hearing.flac"), probed_frequency_hint(a + "/hearing.wav"))
        << "the transcript's own recording in its own document";
}

// Another recording's package copied over the document of a transcript opened from a package:
// neither the playback request nor the sync adopts its audio.
TEST(DocumentIdentity, ForeignAudioIsNeverAdopted) {
    TempHome home;
    TempDir dir, elsewhere;
    transcript_on("src", tone(dir.path() + "/x.wav", 440), "hearing.wav");
    transcript_on("other", tone(elsewhere.path() + "/hearing.wav", 880), "hearing.wav");
    fs::create_directories(dir.path() + "/open");
    set_raw("src", "tavik_document_path", sql_text(dir.path() + "/src.tavik"));
    const std::string document = dir.path() + "/open/hearing.tavik";
    fs::copy_file(synced("src"), document);
    const std::string other_package = synced("other");
    const std::string t = opened(document);  // plays from the package alone: no audio of its own outside it
    const std::string playing = stored(t, "file_url");
    const std::string heard = read_file(playing);

    fs::copy_file(other_package, document, fs::copy_options::overwrite_existing);
    testing_support::Harness h;
    auto reply = h.invoke("ensure_tavik_package_playback", {{"transcriptId", t}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["primaryPath"], playing);
    EXPECT_EQ(stored(t, "file_url"), playing) << "not bound to the other recording";
    EXPECT_EQ(read_file(playing), heard) << "and its cache not overwritten by it";

    const std::string own = synced(t);
    EXPECT_EQ(own, dir.path() + "/open/hearing (2).tavik");
    EXPECT_EQ(read_file(document), read_file(other_package)) << "the other package stays as it is";
    auto sized = [](std::string listing) { return listing.substr(0, listing.rfind(' ')); };  // size and CRC, not the name
    EXPECT_EQ(sized(audio_listing(own)), sized(audio_listing(dir.path() + "/src.tavik"))) << "encoded again from the transcript's own audio";
    EXPECT_EQ(probed_frequency_hint(stored(t, "file_url")), probed_frequency_hint(dir.path() + "/x.wav"));
}

// A four-channel transcript whose audio outside the cache is one recording: deleting the document,
// then moving the rebuilt one away, never drops a channel from the package or the row.
TEST(DocumentIdentity, DeletedOrMovedDocumentKeepsItsChannels) {
    TempHome home;
    TempDir dir, moved;
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) channels.push_back(tone(fmt::format("{}/split/ch{}.wav", dir.path(), i), 200 * i));
    transcript_on("four", tone(dir.path() + "/hearing.wav", 300, 4), "hearing.trm");
    set_raw("four", "channel_files", sql_text(json{{"channelPaths", channels}}.dump()));
    const std::string document = synced("four");
    fs::remove_all(dir.path() + "/split");  // the split files were working copies
    const std::string listing = audio_listing(document);
    ASSERT_EQ(count_lines(listing), 5u) << listing;

    auto channels_kept = [&](const std::string& why) {
        auto files = json::parse(stored("four", "channel_files"));
        EXPECT_EQ(files["channelPaths"].size(), 4u) << why << ": " << files.dump();
        EXPECT_EQ(audio_listing(document), listing) << why;
        EXPECT_EQ(manifest(document)["audioFormat"]["channels"], 4) << why;
    };
    fs::remove(document);
    EXPECT_EQ(synced("four"), document);
    channels_kept("deleted");
    fs::rename(document, moved.path() + "/hearing.tavik");
    EXPECT_EQ(synced("four"), document);
    channels_kept("moved away");
}

// A source exported again reaches the package at the next sync; while it stands, the audio is
// carried over and the manifest keeps the fingerprint of the files it was encoded from.
TEST(DocumentIdentity, ReExportedSourceReachesThePackage) {
    TempHome home;
    TempDir dir;
    const std::string source = tone(dir.path() + "/hearing.wav", 440);
    transcript_on("t", source, "hearing.wav");
    const std::string document = synced("t");
    const std::string first = audio_listing(document);
    EXPECT_EQ(audio_listing(synced("t")), first);
    const auto fingerprint = manifest(document)["audioFingerprint"];

    tone(dir.path() + "/export.wav", 660);
    fs::rename(dir.path() + "/export.wav", source);
    EXPECT_NE(audio_listing(synced("t")), first) << "encoded afresh from the new export";
    EXPECT_NE(manifest(document)["audioFingerprint"], fingerprint);
    const std::string second = audio_listing(document);
    EXPECT_EQ(audio_listing(synced("t")), second) << "and carried over from then on";
    EXPECT_EQ(probed_frequency_hint(stored("t", "file_url")), probed_frequency_hint(source));
}

// Saved over the live document and opened before any sync: the user's transcript keeps its work
// beside it, and every page is told which file now holds it.
TEST(DocumentIdentity, AnOpenThatKeepsBothSaysWhere) {
    TempHome home;
    TempDir dir, colleague;
    transcript_on("mine", tone(dir.path() + "/hearing.wav", 440), "hearing.wav");
    set_raw("mine", "raw_json", sql_text(words("original")));
    const std::string document = synced("mine");
    const std::string sent = colleague.path() + "/hearing.tavik";
    fs::copy_file(document, sent);
    const std::string theirs = opened(sent);
    set_raw(theirs, "raw_json", sql_text(words("corrected")));
    ASSERT_EQ(synced(theirs), sent);
    fs::copy_file(sent, document, fs::copy_options::overwrite_existing);

    testing_support::Harness h;
    auto id = h.invoke("open_transcript_from_tavik_package", {{"tavikPath", document}});
    ASSERT_TRUE(id) << id.error();
    const std::string kept = dir.path() + "/hearing (2).tavik";
    EXPECT_EQ(stored("mine", "tavik_document_path"), kept);
    std::vector<json> told;
    for (const auto& [name, payload] : h.events())
        if (name == "tavik-document-kept-beside") told.push_back(payload);
    EXPECT_EQ(told, (std::vector<json>{{{"transcriptId", "mine"}, {"path", kept}, {"replacedBy", document}, {"openedAs", *id}}}));
    EXPECT_EQ(synced("mine"), kept);
    EXPECT_EQ(transcript_words(kept), "original");
}

// Two recordings of one stem in one folder have a document and a cache each; a received ".zip"
// beside them extracts into a cache named after it.
TEST(DocumentIdentity, TwoStemsTwoDocuments) {
    TempHome home;
    TempDir dir;
    const std::string wav = tone(dir.path() + "/hearing.wav", 440);
    const std::string mp3 = dir.path() + "/hearing.mp3";
    ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=880:duration=1 '" + mp3 + "'"));
    transcript_on("wav", wav, "hearing.wav");
    transcript_on("mp3", mp3, "hearing.mp3");
    testing_support::Harness h;
    EXPECT_EQ(h.invoke("get_tavik_document_path_for_transcript", {{"transcriptId", "mp3"}}).value(), dir.path() + "/hearing.tavik");
    EXPECT_EQ(synced("wav"), dir.path() + "/hearing.tavik");
    EXPECT_EQ(h.invoke("get_tavik_document_path_for_transcript", {{"transcriptId", "mp3"}}).value(),
              dir.path() + "/hearing (2).tavik");
    EXPECT_EQ(synced("mp3"), dir.path() + "/hearing (2).tavik");
    EXPECT_EQ(synced("wav"), dir.path() + "/hearing.tavik");
    EXPECT_EQ(manifest(dir.path() + "/hearing.tavik")["assets"][0]["originalPath"], wav);
    EXPECT_EQ(manifest(dir.path() + "/hearing (2).tavik")["assets"][0]["originalPath"], mp3);
    EXPECT_TRUE(stored("wav", "file_url").starts_with(dir.path() + "/.hearing_tavik_assets/"));
    EXPECT_TRUE(stored("mp3", "file_url").starts_with(dir.path() + "/.hearing (2)_tavik_assets/"));

    fs::copy_file(dir.path() + "/hearing (2).tavik", dir.path() + "/hearing.zip");
    const std::string zip = opened(dir.path() + "/hearing.zip");
    EXPECT_TRUE(stored(zip, "file_url").starts_with(dir.path() + "/.hearing.zip_tavik_assets/")) << stored(zip, "file_url");
    EXPECT_EQ(probed_frequency_hint(stored("wav", "file_url")), probed_frequency_hint(wav)) << "each plays its own recording";
    EXPECT_EQ(probed_frequency_hint(stored("mp3", "file_url")), probed_frequency_hint(mp3));
}

// "hearing.TAVIK" beside "hearing.tavik" is another package: each transcript keeps playing its own
// recording through every open and sync of the other.
TEST(DocumentIdentity, LetterCasePairTwoCaches) {
    TempHome home;
    TempDir dir;
    const std::string wav = tone(dir.path() + "/hearing.wav", 440);
    const std::string other = tone(dir.path() + "/other/hearing.wav", 880);
    transcript_on("own", wav, "hearing.wav");
    transcript_on("other", other, "hearing.wav");
    const std::string lower = synced("own");
    const std::string upper = dir.path() + "/hearing.TAVIK";
    fs::copy_file(synced("other"), upper);

    const std::string received = opened(upper);
    EXPECT_TRUE(stored(received, "file_url").starts_with(dir.path() + "/.hearing.TAVIK_tavik_assets/"))
        << stored(received, "file_url");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(opened(lower), "own") << "round " << round;
        EXPECT_EQ(opened(upper), received) << "round " << round;
        EXPECT_EQ(synced("own"), lower);
        EXPECT_EQ(synced(received), upper);
        EXPECT_EQ(probed_frequency_hint(stored("own", "file_url")), probed_frequency_hint(wav)) << "round " << round;
        EXPECT_EQ(probed_frequency_hint(stored(received, "file_url")), probed_frequency_hint(other)) << "round " << round;
    }
}

// A document moved or renamed stays its transcript's: opened where it is now, it opens that
// transcript, which plays the audio beside it there and syncs there, never at the old place. A
// received package moved with its whole folder likewise; the copy it was received as is a
// transcript of its own while the original stands.
TEST(DocumentIdentity, MovedDocumentIsRebound) {
    struct Case {
        const char* why;
        bool received;  // opened from a copy in "downloads", then that folder moved to `to`
        const char* to;
    };
    const Case cases[] = {
        {"moved into a case folder", false, "case 12/hearing.tavik"},
        {"renamed", false, "hearing final.tavik"},
        {"received, then its whole folder moved", true, "case 12"},
    };
    for (const auto& c : cases) {
        TempHome home;
        TempDir dir;
        const std::string wav = tone(dir.path() + "/hearing.wav", 440);
        transcript_on("t", wav);
        const std::string own = synced("t");
        std::string id = "t", before, moved;
        if (c.received) {
            before = dir.path() + "/downloads/hearing.tavik";
            fs::create_directories(dir.path() + "/downloads");
            fs::copy_file(own, before);
            id = opened(before);
            EXPECT_NE(id, "t") << c.why << ": a copy beside its original";
            fs::rename(dir.path() + "/downloads", dir.path() + "/" + c.to);
            moved = dir.path() + "/" + c.to + "/hearing.tavik";
        } else {
            before = own;
            moved = dir.path() + "/" + c.to;
            fs::create_directories(fs::path(moved).parent_path());
            fs::rename(own, moved);
        }
        EXPECT_EQ(opened(moved), id) << c.why;
        EXPECT_EQ(stored(id, "tavik_document_path"), moved) << c.why;
        EXPECT_TRUE(stored(id, "file_url").starts_with(fs::path(moved).parent_path().string() + "/.")) << c.why << ": plays "
                                                                                                       << stored(id, "file_url");
        EXPECT_EQ(probed_frequency_hint(stored(id, "file_url")), probed_frequency_hint(wav)) << c.why;
        EXPECT_EQ(synced(id), moved) << c.why;
        EXPECT_FALSE(fs::exists(before)) << c.why << ": written back at the old place";
        EXPECT_EQ(opened(moved), id) << c.why << ": and again";
    }
}
