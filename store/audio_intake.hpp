#pragma once
// The transcript row that an import of recordings begins with, in state "AUDIO_ONLY": what its
// columns hold, built from the import request, and the two statements that write them.
#include <optional>
#include <string>
#include <vector>

#include "commands/record.hpp"
#include "store/db.hpp"

namespace store {
inline constexpr const char* kAudioOnlyStatus = "AUDIO_ONLY";
// The work note of an import under way, whose subject is the new row's id.
inline constexpr const char* kUnfinishedImportNote = "import";
// What a row whose import was cut short (the process ended) shows as its error.
inline constexpr const char* kUnfinishedImportText =
    "The import did not finish: the application stopped before the recording was in place";

// What the interface sends to start an import: the recordings and the case's details.
struct CaseMetadata {
    std::optional<std::string> defendant, prosecutor, victims, judge, places, slang, caseType;
    std::vector<std::string> knownSpeakers;
};

struct AudioProcessingRequest {
    std::vector<std::string> files;
    CaseMetadata metadata;
    bool copySourceAudioToLibrary = false;
    bool skipTrmBackgroundSplit = false;
    std::optional<std::string> displayFilename;
    std::optional<std::string> scheduledStartAt;
    std::optional<std::string> sourceSegmentManifestJson;
};

const commands::RecordTable<CaseMetadata>& case_metadata_table();
const commands::RecordTable<AudioProcessingRequest>& audio_processing_request_table();

// One "Label: value" line per field given (an empty value too), then the known speakers joined by
// ", " when there are any; lines joined by "\n". No field and no speaker give the empty text.
std::string case_metadata_text(const CaseMetadata& metadata);

// The display name when one is sent (also the empty one); else the first file's own name when it
// has one that is valid UTF-8; else "Unknown".
std::string intake_file_name(const std::optional<std::string>& display_filename, const std::vector<std::string>& files);

// {"trmSegmentManifest": the manifest parsed, or null when it does not parse}, compact.
std::string segment_manifest_notes(const std::string& manifest_json);

// The notes once every recording of a hearing has its library copy: "sourceAudioCopies" lists the
// copies in the import's order, "sourceRecordings" the recordings as the user picked them (for the
// list and the editor to name), and each entry of the segment manifest that names an original
// names its copy instead, the original kept as "originalPath", so that a run or a repair reads
// the copies after the originals are gone. Notes that are not an object start anew.
std::string library_copy_notes(const std::optional<std::string>& notes_json, const std::vector<std::string>& originals,
                               const std::vector<std::string>& copies);

struct AudioOnlyTranscript {
    std::string id;
    std::string filename;
    std::string created_at;
    std::string case_metadata;
    std::optional<std::string> scheduled_start_at;
    std::optional<std::string> notes_json;
};

// The caller has run ensure_zevuzoreduz_table on the connection.
Status insert_audio_only_transcript(Db& db, const AudioOnlyTranscript& row);
// file_url and source_file_path take the stored audio path, opened_from_path the file as sent.
Status record_intake_paths(Db& db, const std::string& id, const std::string& stored_audio_path,
                           const std::string& opened_from_path);
Status record_notes(Db& db, const std::string& id, const std::string& notes_json);
// Marks the row of an import that never finished failed with kUnfinishedImportText, unless its
// recording was recorded after all (a file_url is stored).
Status mark_unfinished_import_failed(const std::string& id);
}  // namespace store
