/*
 * Checks where a transcript's .tavik document belongs and how that choice reaches the store. The
 * pure path rules run on rows built in memory, while the tests of ensuring and storing insert real
 * rows under a temporary home and read the columns back. Ensuring a document picks the path,
 * records it in the row and may rename an old JSON sidecar, but writes no package. The last test
 * covers the store accessors and the plain file copy.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "package/document_location.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using namespace tavik_document;
using store_fixtures::sql_text;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

// Runs one ensure call per case against a folder holding the audio and a sidecar. The sidecar is
// renamed to .bak only when neither a package nor an earlier backup is there; a file at the
// document path counts as a package by its leading bytes, not by its name.
TEST(DocumentLocation, LegacySidecarMovesAsideOnce) {
    struct Case { const char* why; std::optional<std::string> document; bool backup_exists; bool moved; };
    const Case cases[] = {
        {"no document yet: the sidecar becomes the backup", std::nullopt, false, true},
        {"a package stands there: the sidecar stays", std::string("PK\x03\x04 rest"), false, false},
        {"a one-byte file is no package", std::string("P"), false, true},
        {"an older JSON document is no package", std::string("{\"version\":1}"), false, true},
        {"a backup exists already: nothing moves", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own home and folder, so the reused id "t" and the fixed file names
        // carry nothing over from the case before.
        TempHome home;
        TempDir dir;
        const std::string audio = dir.path() + "/x.mp3";
        write_file(audio, "mp3");
        write_file(dir.path() + "/x.tavik.json", "sidecar");
        if (c.document) write_file(dir.path() + "/x.tavik", *c.document);
        if (c.backup_exists) write_file(dir.path() + "/x.tavik.json.bak", "older backup");
        store_fixtures::insert_transcript("t");
        store_fixtures::set_raw("t", "source_file_path", sql_text(audio));

        auto path = ensure_tavik_document_for_transcript("t");
        // The assertion ends the whole test on failure, because the lines below dereference path.
        ASSERT_TRUE(path) << c.why << ": " << path.error();
        // A package no transcript wrote is never taken over: the transcript's document is named beside it.
        const bool package_there = c.document && c.document->starts_with("PK");
        // The one-byte file and the JSON text do not block the plain name: both still yield
        // /x.tavik, and only the PK case moves on to "/x (2).tavik".
        EXPECT_EQ(*path, dir.path() + (package_there ? "/x (2).tavik" : "/x.tavik")) << c.why;
        EXPECT_EQ(store_fixtures::stored("t", "tavik_document_path"), *path) << c.why;
        EXPECT_EQ(fs::exists(dir.path() + "/x.tavik.json"), !c.moved) << c.why;
        if (c.moved) {
            // Comparing the content shows that the backup is the sidecar itself, not a new file.
            EXPECT_EQ(read_file(dir.path() + "/x.tavik.json.bak"), "sidecar") << c.why;
        }
        if (c.document) {
            EXPECT_EQ(read_file(dir.path() + "/x.tavik"), *c.document) << c.why << ": left untouched";
        } else {
            EXPECT_FALSE(fs::exists(dir.path() + "/x.tavik")) << c.why << ": the document is not written here";
        }
    }
}

// Both addresses are web ones, so no local file can anchor a document. The refusal must leave the
// stored path as it was, whether that is NULL or already set.
TEST(DocumentLocation, EnsureRefusesWithoutLocalAudio) {
    TempHome home;
    store_fixtures::insert_transcript("web");
    // set_raw takes SQL text, so the inner single quotes make this a string literal; the stored
    // value comes back without them.
    store_fixtures::set_raw("web", "file_url", "'https://example.invalid/a.mp3'");
    store_fixtures::set_raw("web", "opened_from_path", "'http://example.invalid/b.mp3'");
    EXPECT_EQ(ensure_tavik_document_for_transcript("web").error(), kNoLocalAudioText);
    EXPECT_EQ(store_fixtures::stored("web", "tavik_document_path"), "NULL");

    store_fixtures::set_raw("web", "tavik_document_path", "'/docs/bound.tavik'");
    EXPECT_EQ(ensure_tavik_document_for_transcript("web").error(), kNoLocalAudioText) << "a stored path is not enough";
    EXPECT_EQ(store_fixtures::stored("web", "tavik_document_path"), "/docs/bound.tavik");

    EXPECT_TRUE(ensure_tavik_document_for_transcript("missing").error().starts_with("Failed to load transcript: "));
}

TEST(DocumentLocation, AudioAndDocumentPaths) {
    TempDir dir;
    write_file(dir.path() + "/local.mp3", "x");
    const std::string local = dir.path() + "/local.mp3";
    struct Case { const char* why; std::optional<std::string> opened, source, url, stored; std::optional<std::string> audio, document; };
    const Case cases[] = {
        {"a missing opened path gives way to file_url", dir.path() + "/gone.mp3", std::nullopt, local, std::nullopt, local,
         dir.path() + "/local.tavik"},
        {"web addresses are never local audio", std::nullopt, "https://a/b.mp3", "http://a/b.mp3", std::nullopt, std::nullopt,
         std::nullopt},
        {"a blank before http:// passes the prefix test but not the existence test", " http://a/b.mp3", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a blank stored path counts as none", std::nullopt, local, std::nullopt, "  ", local, dir.path() + "/local.tavik"},
        {"a stored path wins, blanks kept", std::nullopt, local, std::nullopt, " /d/x.tavik ", local, " /d/x.tavik "},
    };
    // These rows never enter the store, so the test needs a folder for the existence checks but no
    // temporary home.
    for (const auto& c : cases) {
        store::Transcript row;
        row.opened_from_path = c.opened;
        row.source_file_path = c.source;
        row.file_url = c.url;
        row.tavik_document_path = c.stored;
        EXPECT_EQ(sidecar_audio_path(row), c.audio) << c.why;
        EXPECT_EQ(resolve_tavik_document_path(row), c.document) << c.why;
    }

    struct Derived { const char* audio; const char* document; const char* sidecar; };
    // Only the last extension is replaced, so hearing.part1.mp3 keeps ".part1". The leading dot of
    // .hidden starts a name rather than an extension, so the suffix is appended.
    const Derived derived[] = {
        {"/data/hearing.part1.mp3", "/data/hearing.part1.tavik", "/data/hearing.part1.tavik.json"},
        {"x.mp3", "x.tavik", "x.tavik.json"},                      // a bare name has an empty parent
        {"/data/.hidden", "/data/.hidden.tavik", "/data/.hidden.tavik.json"},
    };
    for (const auto& d : derived) {
        EXPECT_EQ(tavik_document_path_for_audio(d.audio).value(), d.document);
        EXPECT_EQ(legacy_sidecar_path_for_audio(d.audio).value(), d.sidecar);
    }
    // None of these gives a usable file name: the first two have none, ".." is a folder reference,
    // and the byte 0xff is not valid UTF-8.
    for (const char* invalid : {"", "/", "/data/..", "/data/x\xff.mp3"})
        EXPECT_EQ(tavik_document_path_for_audio(invalid).error(), "Invalid audio path") << invalid;
}

TEST(DocumentLocation, StoreAndCopy) {
    TempHome home;
    auto db = store_fixtures::open_current();
    // Success here does not prove that the transcript exists; load_transcript is the call that
    // reports a missing row.
    EXPECT_TRUE(set_tavik_document_path(db, "no-such-row", "/x.tavik")) << "an id without a row is success";
    store_fixtures::insert_transcript("t");
    ASSERT_TRUE(set_tavik_document_path(db, "t", "/d/t.tavik"));
    auto row = load_transcript(db, "t");
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row->tavik_document_path, "/d/t.tavik");
    EXPECT_EQ(load_transcript(db, "nope").error(), "Failed to load transcript: Query returned no rows");

    TempDir dir;
    write_file(dir.path() + "/a.tavik", "package");
    fs::permissions(dir.path() + "/a.tavik", fs::perms(0640));
    // The old content is 16 bytes and the new one 7, so a copy that overwrote without truncating
    // would leave a visible tail.
    write_file(dir.path() + "/b.tavik", "older and longer");
    EXPECT_EQ(copy_tavik_document_from(dir.path() + "/a.tavik", dir.path() + "/b.tavik").value(), dir.path() + "/b.tavik");
    EXPECT_EQ(read_file(dir.path() + "/b.tavik"), "package");
    // The mask keeps just the permission bits, which must come from the source, not from the file
    // that was replaced.
    EXPECT_EQ(fs::status(dir.path() + "/b.tavik").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_TRUE(copy_tavik_document_from(dir.path() + "/none", dir.path() + "/c.tavik").error().starts_with("Failed to copy .tavik document: "));
}
