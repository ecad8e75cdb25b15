#pragma once
// The live document's rebuild: one transcript's package written whole from what the store holds,
// then its playback bound to the audio inside. Syncs of one transcript run one after another
// (tavik_sync_locks); a sync in the background reports its end as an event to every page.
#include <chrono>
#include <string>

#include "platform/app.hpp"
#include "platform/keyed_mutex.hpp"
#include "platform/result.hpp"

namespace tavik_document {
inline constexpr const char* kDocumentSyncedEvent = "tavik-document-synced";
inline constexpr const char* kDocumentSyncErrorEvent = "tavik-document-sync-error";
inline constexpr const char* kNoWritablePathText = "No writable path for .tavik document";

// One lock per transcript id (as the caller spells it): held by a sync from loading the row to
// binding playback. Anything else that must not run beside a sync of that transcript takes it too;
// it is always taken before the package lock of the document's path.
platform::KeyedMutex& tavik_sync_locks();

// Blocks for the whole rebuild (ffmpeg may encode the audio); the document path, or the first
// failing step's text. A fault thrown inside a step becomes its text; the lock is released on
// every exit.
Result<std::string> sync_tavik_document_for_transcript(const std::string& transcript_id);

// The transcript's package written at `destination` (replacing what is there) as a sync would
// write it, its document's audio carried over while that document is the transcript's own and its
// audio unchanged; the document itself and the binding are left as they are. For a copy when the
// document's folder cannot be written. The destination, or the first failing step's text.
Result<std::string> write_transcript_package_copy(const std::string& transcript_id, const std::string& destination);

// Waits up to `limit` until no sync is queued in the background or holds a transcript's lock, so
// an exit leaves no package half written; true when that moment came.
bool wait_for_tavik_syncs_to_settle(std::chrono::milliseconds limit);

// Runs the sync on the blocking pool of a detached task and emits "tavik-document-synced"
// {path, transcriptId} or "tavik-document-sync-error" {error, transcriptId}.
void spawn_background_tavik_sync(platform::App& app, const std::string& transcript_id);
}  // namespace tavik_document
