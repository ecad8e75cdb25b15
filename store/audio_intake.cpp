/*
 * Turns an import request into the text columns of a new transcript row and writes that row in
 * steps. The row is inserted first without an audio path, record_intake_paths adds the path later,
 * and record_notes can replace the notes. That order matters, because
 * mark_unfinished_import_failed takes a missing file_url as the sign that an import was cut short.
 * The writers given a connection leave transactions to their caller.
 */
#include "store/audio_intake.hpp"

#include <algorithm>
#include <fmt/ranges.h>

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "store/schema.hpp"

namespace store {
std::string case_metadata_text(const CaseMetadata& m) {
    // The array order is the order of the lines, and pointers spare a copy of each value.
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"Defendant: ", &m.defendant}, {"Prosecutor: ", &m.prosecutor}, {"Victims: ", &m.victims},
        {"Judge: ", &m.judge},         {"Places: ", &m.places},         {"Slang: ", &m.slang},
        {"Case Type: ", &m.caseType},
    };
    std::vector<std::string> lines;
    // Tests whether a value was sent, not whether it has text: defendant "A" and judge "" give
    // "Defendant: A" and then "Judge: " with nothing after it.
    for (const auto& [label, value] : fields)
        if (*value) lines.push_back(label + **value);
    if (!m.knownSpeakers.empty()) lines.push_back(fmt::format("Known Speakers: {}", fmt::join(m.knownSpeakers, ", ")));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::string intake_file_name(const std::optional<std::string>& display_filename, const std::vector<std::string>& files) {
    if (display_filename) return *display_filename;
    if (!files.empty()) {
        // Only the first file is tried: when its name cannot be used the result is "Unknown", even
        // if a second file has a usable one.
        if (auto name = platform::final_file_name(files.front()); name && platform::is_valid_utf8(*name)) return *name;
    }
    return "Unknown";
}

std::string segment_manifest_notes(const std::string& manifest_json) {
    auto manifest = platform::parse_json(manifest_json);
    // The manifest goes in as parsed JSON, not as a quoted string, so that library_copy_notes can
    // later walk its entries.
    return platform::dump_json(platform::json{{"trmSegmentManifest", manifest ? *manifest : platform::json(nullptr)}});
}

// Both lists run in parallel: copies[i] is the copy of originals[i], and copies must be at least
// as long, since the index found in one is used unchecked in the other.
std::string library_copy_notes(const std::optional<std::string>& notes_json, const std::vector<std::string>& originals,
                               const std::vector<std::string>& copies) {
    auto parsed = platform::parse_json(notes_json.value_or(""));
    // Other keys of an existing object are kept; only the two lists below are overwritten.
    platform::json notes = parsed && parsed->is_object() ? *parsed : platform::json::object();
    notes["sourceAudioCopies"] = copies;
    notes["sourceRecordings"] = originals;
    auto manifest = notes.find("trmSegmentManifest");
    if (manifest != notes.end() && manifest->is_array()) {
        for (auto& entry : *manifest) {
            // contains has to come before the subscript, which would add a null "path" to an entry
            // that lacks one.
            if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
            // Paths are compared as exact text. With originals a.wav, b.wav and copies x.wav,
            // y.wav, an entry for b.wav is found at index 1, gets path y.wav and keeps b.wav as
            // "originalPath". An entry that matches no original stays untouched.
            const auto original = std::find(originals.begin(), originals.end(), entry["path"].get<std::string>());
            if (original == originals.end()) continue;
            entry["originalPath"] = *original;
            entry["path"] = copies[static_cast<std::size_t>(original - originals.begin())];
        }
    }
    return platform::dump_json(notes);
}

Status insert_audio_only_transcript(Db& db, const AudioOnlyTranscript& row) {
    // file_url is left out on purpose of the later steps: until record_intake_paths fills it, the
    // row counts as an unfinished import.
    TRY_STATUS(db.execute("INSERT INTO simple_zevuzoreduz (id, filename, status, created_at, case_metadata, "
                          "scheduled_start_at, notes_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                          row.id, row.filename, kAudioOnlyStatus, row.created_at, row.case_metadata,
                          row.scheduled_start_at, row.notes_json));
    return {};
}

Status record_intake_paths(Db& db, const std::string& id, const std::string& stored_audio_path,
                           const std::string& opened_from_path) {
    // The stored path is bound twice, once for each of the two columns that hold it.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET file_url = ?1, source_file_path = ?2, opened_from_path = ?3 "
                          "WHERE id = ?4",
                          stored_audio_path, stored_audio_path, opened_from_path, id));
    return {};
}

Status mark_unfinished_import_failed(const std::string& id) {
    Db db = TRY(open_db());
    // This opens its own connection, so the table is ensured here and not by the caller.
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    // The test on file_url sits in the statement itself, so a row whose recording did arrive keeps
    // its status. COALESCE keeps a completion time that is already there.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET status = 'ERROR', error_message = ?1, completed_at = "
                          "COALESCE(completed_at, CURRENT_TIMESTAMP) WHERE id = ?2 AND (file_url IS NULL OR file_url = '')",
                          std::string(kUnfinishedImportText), id));
    return {};
}

Status record_notes(Db& db, const std::string& id, const std::string& notes_json) {
    // Replaces the whole column, so the text passed must already contain whatever earlier notes
    // should survive.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET notes_json = ?1 WHERE id = ?2", notes_json, id));
    return {};
}

const commands::RecordTable<CaseMetadata>& case_metadata_table() {
    using commands::field;
    using P = commands::Presence;
    static const commands::RecordTable<CaseMetadata> table{
        "CaseMetadata",
        {
            field("defendant", &CaseMetadata::defendant, P::NoValue),
            field("prosecutor", &CaseMetadata::prosecutor, P::NoValue),
            field("victims", &CaseMetadata::victims, P::NoValue),
            field("judge", &CaseMetadata::judge, P::NoValue),
            field("places", &CaseMetadata::places, P::NoValue),
            field("slang", &CaseMetadata::slang, P::NoValue),
            field("caseType", &CaseMetadata::caseType, P::NoValue),
            field("knownSpeakers", &CaseMetadata::knownSpeakers, P::Required),
        },
        8, false};
    return table;
}

const commands::RecordTable<AudioProcessingRequest>& audio_processing_request_table() {
    using commands::field;
    using P = commands::Presence;
    // The nested table is fetched through its function, so it is built before this one on first
    // use, whichever of the two is asked for first.
    static const commands::RecordTable<AudioProcessingRequest> table{
        "AudioProcessingRequest",
        {
            field("files", &AudioProcessingRequest::files, P::Required),
            field("metadata", &AudioProcessingRequest::metadata, P::Required, case_metadata_table()),
            field("copySourceAudioToLibrary", &AudioProcessingRequest::copySourceAudioToLibrary, P::DefaultFalse),
            field("skipTrmBackgroundSplit", &AudioProcessingRequest::skipTrmBackgroundSplit, P::DefaultFalse),
            field("displayFilename", &AudioProcessingRequest::displayFilename, P::NoValue),
            field("scheduledStartAt", &AudioProcessingRequest::scheduledStartAt, P::NoValue),
            field("sourceSegmentManifestJson", &AudioProcessingRequest::sourceSegmentManifestJson, P::NoValue),
        },
        2, true};
    return table;
}
}  // namespace store
