#pragma once
// Where a transcript's live document lives: the path stored in its row, or one derived from its
// local audio ("{folder}/{stem}.tavik"); recording it, moving an older JSON sidecar aside on the
// first binding, and copying a finished document elsewhere. Nothing here writes a package.
#include <optional>
#include <string>
#include <vector>

#include "store/db.hpp"
#include "store/transcript.hpp"

namespace tavik_document {
inline constexpr const char* kNoLocalAudioText = "Transcript has no writable local audio path for .tavik document";

// "Failed to load transcript: …" for any failure, no row included.
Result<store::Transcript> load_transcript(store::Db& db, const std::string& id);
// An id without a row is success. "Failed to set tavik_document_path: …".
Status set_tavik_document_path(store::Db& db, const std::string& id, const std::string& path);

// The first of opened_from_path, source_file_path, file_url that is non-blank, no web address and
// exists, as stored.
std::optional<std::string> sidecar_audio_path(const store::Transcript& row);
// "{parent}/{stem}.tavik"; "Invalid audio path" without a UTF-8 stem.
Result<std::string> tavik_document_path_for_audio(const std::string& audio_path);
// "{parent}/{stem}.tavik.json", the sidecar older versions kept beside the audio.
Result<std::string> legacy_sidecar_path_for_audio(const std::string& audio_path);
// The stored non-blank path as it stands, else the path derived from the local audio.
std::optional<std::string> resolve_tavik_document_path(const store::Transcript& row);

// The first of "{stem}.tavik", "{stem} (2).tavik", "{stem} (3).tavik", … beside `wanted` that no
// other transcript names as its document and where nothing stands but, at `wanted` itself, an
// older JSON document (moved aside when the package is written); a numbered name also needs its
// cache folder free. Two recordings of one stem in one folder get two documents.
Result<std::string> free_document_path(store::Db& db, const std::string& wanted, const std::string& transcript_id);
// The stored non-blank path as it stands, else the first free name for the local audio.
Result<std::optional<std::string>> document_path_for_transcript(store::Db& db, const store::Transcript& row);

// Binds the transcript to its document path (moving a legacy sidecar to "….bak" once) and
// answers it; the document itself is not written.
Result<std::string> ensure_tavik_document_for_transcript(const std::string& id);

// The transcripts whose document is `path`, spelled alike or the same file, oldest first. The
// store's text on failure.
Result<std::vector<std::string>> transcripts_bound_to_document(store::Db& db, const std::string& path);

// Copies contents and permission bits, replacing the destination; refuses a destination that is the
// source file itself. "Failed to copy .tavik document: …".
Result<std::string> copy_tavik_document_from(const std::string& source, const std::string& destination);
}  // namespace tavik_document
