#pragma once
// A live document is known by what it holds, not by its path or file times: the document id its
// manifest carries and the sizes and CRC-32s of its audio entries in the central directory. Each
// binding of a transcript to a package records that identity; the package at the path is the
// transcript's own only while it still shows it. A package copied, saved or linked over the path
// is foreign: it is never overwritten, adopted for playback or extracted over the transcript's
// audio.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zip.h>

#include "package/manifest.hpp"
#include "store/db.hpp"
#include "store/transcript.hpp"

namespace tavik_document {
struct AudioEntryStamp {
    std::string entry;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const AudioEntryStamp&) const = default;
};

struct DocumentIdentity {
    std::optional<std::string> documentId;
    std::vector<AudioEntryStamp> audio;  // the ".flac" entries under "audio/", by name
    bool operator==(const DocumentIdentity&) const = default;
};

// The identity of an open archive whose manifest has been read.
DocumentIdentity identity_of_archive(zip_t* archive, const tavik_package::TavikPackageManifest& manifest);
// The identity of the package file at `path`; the reader's text when it is no readable package.
Result<DocumentIdentity> read_document_identity(const std::string& path);

// What a transcript knows of its live document.
struct DocumentBinding {
    std::string documentId;                  // the id this transcript writes into its packages
    std::optional<std::string> path;         // the document last bound
    std::optional<DocumentIdentity> bound;   // what that document held when it was bound
    std::optional<std::string> fingerprint;  // the row's own audio outside the cache at that time
};
// None for a transcript never bound since documents were known by their identity.
Result<std::optional<DocumentBinding>> load_document_binding(store::Db& db, const std::string& transcript_id);
Status save_document_binding(store::Db& db, const std::string& transcript_id, const DocumentBinding& binding);
// The transcripts whose last bound package carried `document_id` (their own, or one received),
// oldest binding first.
Result<std::vector<std::string>> transcripts_that_bound_document(store::Db& db, const std::string& document_id);
// The transcript's binding, or a new one with a fresh document id.
Result<DocumentBinding> document_binding_or_new(store::Db& db, const std::string& transcript_id);

enum class DocumentOwnership { Absent, Own, Foreign };
// Whether the file at `path` is the package this transcript last bound there. A transcript bound
// before identities were recorded owns, at its stored path, a package that carries no document id
// (one written by an older version); any other package there, or a file that is no readable
// package, is foreign. A file that is no ZIP archive is the older JSON document: absent here, it
// is moved aside before a package is written; a pipe or a folder gives the probe's error.
Result<DocumentOwnership> document_ownership(const store::Transcript& row, const std::optional<DocumentBinding>& binding,
                                             const std::string& path);

// A cache file holds the transcript's audio as its bound package held it.
bool verified_by_binding(const std::optional<DocumentBinding>& binding, const std::string& file);
}  // namespace tavik_document
