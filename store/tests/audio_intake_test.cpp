// The columns an import's first row is built from.
#include <gtest/gtest.h>

#include "store/audio_intake.hpp"

using store::CaseMetadata;

TEST(AudioIntakeRow, CaseMetadataText) {
    struct Case { CaseMetadata metadata; const char* text; };
    const Case cases[] = {
        {{}, ""},                                                       // nothing given: the empty text, never NULL
        {{.defendant = ""}, "Defendant: "},                             // an empty value still gives its line
        {{.knownSpeakers = {"Judge Ray", "Ms Obi"}}, "Known Speakers: Judge Ray, Ms Obi"},  // one line, comma and blank
        {{.defendant = "R. Vance", .judge = "Ray", .caseType = "Criminal", .knownSpeakers = {"Ray"}},
         "Defendant: R. Vance\nJudge: Ray\nCase Type: Criminal\nKnown Speakers: Ray"},  // table order, no final newline
        {{.prosecutor = "Crown", .victims = "A, B", .places = "Perth", .slang = "sus"},
         "Prosecutor: Crown\nVictims: A, B\nPlaces: Perth\nSlang: sus"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::case_metadata_text(c.metadata), c.text) << c.text;
}

TEST(AudioIntakeRow, FileName) {
    struct Case { std::optional<std::string> display; std::vector<std::string> files; const char* name; };
    const Case cases[] = {
        {"Hearing 3", {"/a/b.trm"}, "Hearing 3"},         // the display name wins
        {"", {"/a/b.trm"}, ""},                           // even when empty: no fallback
        {std::nullopt, {"/a/court day.trm", "/a/x.trm"}, "court day.trm"},  // the first file's own name
        {std::nullopt, {"/a/folder/"}, "folder"},         // a trailing separator does not count
        {std::nullopt, {""}, "Unknown"},                  // no name at all
        {std::nullopt, {"/"}, "Unknown"},                 // the root has none
        {std::nullopt, {"/a/.."}, "Unknown"},             // a parent step is no name
        {std::nullopt, {"/a/\xff\xfe.wav"}, "Unknown"},   // not valid UTF-8
        {std::nullopt, {}, "Unknown"},                    // no files
    };
    for (const auto& c : cases) EXPECT_EQ(store::intake_file_name(c.display, c.files), c.name) << c.name;
}

TEST(AudioIntakeRow, SegmentManifestNotes) {
    struct Case { const char* manifest; const char* notes; };
    const Case cases[] = {
        {R"([ {"path": "/a.trm", "basename": "a.trm", "durationSec": 60.0} ])",
         R"({"trmSegmentManifest":[{"basename":"a.trm","durationSec":60.0,"path":"/a.trm"}]})"},  // compact, keys sorted
        {"not json", R"({"trmSegmentManifest":null})"},  // no error, just null
        {"", R"({"trmSegmentManifest":null})"},          // the empty text too
    };
    for (const auto& c : cases) EXPECT_EQ(store::segment_manifest_notes(c.manifest), c.notes) << c.manifest;
}
