#pragma once
// Opening a package as a new transcript: its "transcript.json" read back into a row bound to the
// package, the audio extracted beside it for playback, and the peaks, chunks and recipe provenance
// it carries restored. A package already bound to a transcript opens that transcript; any other
// makes a new row. The package itself is only read. A package is
// outside input (it opens by double-click): its transcript text is read up to a bound, its audio
// only through the bounded extraction.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tavik_document {
inline constexpr const char* kLegacyJsonPackageText =
    "This .tavik file is not a ZIP package (legacy JSON sidecar). Open the paired audio file instead.";
// The bound or new transcript's id. The whole payload is checked before anything is extracted, and
// the row is stored with its peaks, chunks and provenance in one transaction: a failure stores
// nothing (audio already extracted stays in the package's cache).
// With `kept`, each transcript whose document this package replaced, and which the open therefore
// kept beside it, is added there with its document's new path.
struct KeptBeside {
    std::string transcript_id;
    std::string path;
};
Result<std::string> open_transcript_from_tavik_package(const std::string& tavik_path, std::vector<KeptBeside>* kept = nullptr);

// The event telling every page that the open kept a transcript's document beside the package
// opened: {transcriptId, path (its work now), replacedBy (the package opened), openedAs}.
inline constexpr const char* kDocumentKeptBesideEvent = "tavik-document-kept-beside";
}  // namespace tavik_document
