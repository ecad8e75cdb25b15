#pragma once
// The editor opens a transcript without its five large JSON columns and fetches those on demand.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "store/db.hpp"
#include "store/transcript.hpp"

namespace store {
// The large JSON columns of one transcript (its FieldGroup::Heavy fields), each as stored (absent
// for NULL); its other fields stay empty.
using TranscriptHeavyBlobs = Transcript;

// The full record with the heavy columns null; a missing row is "Query returned no rows".
// Errors carry the prefix "Failed to load transcript for editor: ".
Result<Transcript> load_transcript_for_editor(Db& db, const std::string& id);
// Errors, a missing row included, carry the prefix "Failed to load transcript heavy blobs: ".
Result<TranscriptHeavyBlobs> load_transcript_heavy_blobs(Db& db, const std::string& id);

// No record when no row has the id.
Result<std::optional<Transcript>> get_transcript_for_editor_sync(const std::string& id);
Result<TranscriptHeavyBlobs> get_transcript_heavy_blobs_sync(const std::string& id);

// The editor row for a read that wants its other fields only (after a package sync, say): "rawJson"
// and "editHistoryJson", the two texts of the words, are left out, and "omittedDigests" names each
// by text_digest (null for NULL), so the reader can tell whether the texts it holds are the stored
// ones without moving them again.
platform::ordered_json editor_row_without_words_to_json(Transcript row);

// 32-bit FNV-1a over the text's UTF-8 bytes, as eight lower-case hexadecimal digits.
std::string text_digest(std::string_view text);

// The reply: the five keys in order, each the stored text as a JSON string or null; the texts
// are never embedded as JSON values.
platform::ordered_json heavy_blobs_to_json(TranscriptHeavyBlobs blobs);
}  // namespace store
