#include "package/package_import.hpp"

#include <filesystem>
#include <fmt/format.h>
#include <set>

#include "analysis/peaks_cache.hpp"
#include "package/document_identity.hpp"
#include "package/document_location.hpp"
#include "package/keep_both.hpp"
#include "package/package_build.hpp"
#include "package/document_sync.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "package/paths.hpp"
#include "package/speaker_names.hpp"
#include "package/transcript_payload.hpp"
#include "package/zip_read.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/audio_chunks.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/timing_events.hpp"
#include "store/transcript_updates.hpp"

namespace tavik_document {
namespace {
using platform::json;
using Payload = TavikPackageTranscriptPayload;

constexpr const char* kInsertSql =
    "INSERT INTO simple_zevuzoreduz (id, filename, status, created_at, file_url, source_file_path, opened_from_path, "
    "tavik_document_path, channel_files, duration, scheduled_start_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr const char* kUpdateSql =
    "UPDATE simple_zevuzoreduz SET full_text = ?2, raw_json = ?3, rendered_text = ?4, status = ?5, reviewer_status = ?6, "
    "progress_percent = ?7, paragraphs_json = ?8, case_metadata = ?9, scheduled_start_at = ?10, "
    "selection_history_json = ?11, checkpoints_json = ?12, step_results = ?13, channel_config = ?14, "
    "activity_analysis = ?15, notes_json = ?16, overtalk_regions = ?17, edit_history_json = ?18, case_title = ?19, "
    "word_count_final = ?20 WHERE id = ?1";

Result<Payload> read_payload(const std::string& tavik_path) {
    if (!TRY(tavik_package::path_looks_like_zip(tavik_path))) return fail(kLegacyJsonPackageText);
    auto archive = TRY(tavik_package::open_zip_for_reading(tavik_path, "Failed to open .tavik package: ", "Invalid .tavik package: "));
    if (zip_name_locate(archive.get(), "transcript.json", 0) < 0)
        return fail("transcript.json missing in package: " + desktop::archive_error(archive.get()));
    auto entry = TRY(tavik_package::read_zip_entry(archive.get(), "transcript.json", kMaxTranscriptJsonBytes,
                                                    "Failed to read transcript.json: "));
    if (!entry.text) return fail("transcript.json missing in package: " + desktop::archive_error(archive.get()));
    if (!platform::is_valid_utf8(*entry.text)) return fail("Failed to read transcript.json: stream did not contain valid UTF-8");
    auto payload = transcript_payload_from_json(*entry.text);
    if (!payload) return fail("Invalid transcript.json: " + payload.error());
    if (auto labels = tavik_package::check_speaker_labels(payload->words); !labels)
        return fail("Invalid transcript.json: " + labels.error());
    return std::move(*payload);
}

std::optional<std::string> json_text(const std::optional<json>& value) {
    return value ? std::optional(platform::dump_json(*value)) : std::nullopt;
}
template <class T>
std::optional<std::string> json_text(const std::optional<std::vector<T>>& values) {
    return values ? std::optional(platform::dump_json(json(*values))) : std::nullopt;
}

// The case details as the row held them: the JSON object, or the plain text typed instead.
std::optional<std::string> case_details_text(const Payload& p) {
    return p.caseMetadata ? json_text(p.caseMetadata) : p.caseDetails;
}

// The recipe run's own step list when it carries one, else the payload's step results.
std::optional<std::string> step_list_text(const Payload& p) {
    if (p.recipeExecution && p.recipeExecution->is_object()) {
        auto steps = p.recipeExecution->find("steps");
        if (steps != p.recipeExecution->end() && steps->is_array()) return platform::dump_json(*steps);
    }
    return json_text(p.stepResults);
}

struct WordsText {
    std::string text;
    std::int64_t count = 0;
};
// The texts of the words that have one, joined by single spaces, and how many there are (the list
// shows the count).
WordsText words_text(const std::vector<json>& words) {
    WordsText out;
    for (const json& w : words) {
        if (!w.is_object()) continue;
        auto word = w.find("word");
        if (word == w.end() || !word->is_string()) continue;
        if (out.count++ > 0) out.text += ' ';
        out.text += word->get_ref<const std::string&>();
    }
    return out;
}

// What the import stores besides the row, written out and checked before anything is extracted or
// stored, so a payload the store would refuse half-way opens nothing.
struct Extras {
    struct Peaks {
        std::int64_t bins;
        double duration;
        std::string min, max;
    };
    std::optional<Peaks> peaks;
    std::optional<std::string> channel_peaks;
    std::optional<std::vector<store::AudioChunkInsert>> chunks;
    std::optional<json> provenance_event;
};

Result<Extras> checked_extras(const Payload& p) {
    Extras extras;
    if (p.waveformPeaks) {
        const platform::ordered_json peaks = analysis::peaks_dto_json(*p.waveformPeaks);
        extras.peaks = Extras::Peaks{p.waveformPeaks->bins, p.waveformPeaks->duration, platform::dump_json(peaks["min"]),
                                     platform::dump_json(peaks["max"])};
        if (auto checked = analysis::check_waveform_peaks(extras.peaks->bins, extras.peaks->min, extras.peaks->max); !checked)
            return fail("Invalid transcript.json: " + checked.error());
    }
    if (p.channelPeaks && p.channelPeaks->is_object() && !p.channelPeaks->empty())
        extras.channel_peaks = platform::dump_json(*p.channelPeaks);
    if (p.audioChunks) {
        if (auto checked = store::check_audio_chunk_keys(*p.audioChunks); !checked)
            return fail("Invalid transcript.json: " + checked.error());
        extras.chunks = p.audioChunks;
    }
    if (p.recipeExecution && p.recipeExecution->is_object() && p.recipeExecution->contains("provenance"))
        extras.provenance_event = json{{"kind", "recipe.provenance"}, {"value", (*p.recipeExecution)["provenance"]}};
    return extras;
}

// A chunk's file is played and peaked as the transcript's audio. The package's chunks name files
// on the sender's disk, so only those naming the audio extracted from the package are kept; the
// others play from that audio instead.
void keep_package_audio_chunks(Extras& extras, const tavik_package_audio::TavikPlaybackPaths& playback,
                               const std::string& tavik_path) {
    if (!extras.chunks) return;
    std::set<std::string> own = {playback.primaryPath, playback.allMixPath};
    own.insert(playback.channelPaths.begin(), playback.channelPaths.end());
    own.erase("");
    const auto sent = extras.chunks->size();
    std::erase_if(*extras.chunks, [&](const store::AudioChunkInsert& c) { return !own.contains(c.filePath); });
    if (extras.chunks->size() != sent)
        platform::log::info(platform::log::tags::kAudio,
                            fmt::format("Package {} names {} audio chunk file(s) outside its own audio: not stored",
                                        tavik_path, sent - extras.chunks->size()));
}

Status store_extras(store::Db& db, const std::string& id, const Extras& extras) {
    if (extras.peaks)
        TRY_STATUS(analysis::save_waveform_peaks(db, id, extras.peaks->bins, extras.peaks->duration, extras.peaks->min,
                                                 extras.peaks->max));
    if (extras.channel_peaks)
        TRY_STATUS(store::update_transcript_text(db, store::TextColumn::ChannelPeaks, id, *extras.channel_peaks));
    if (extras.chunks) TRY_STATUS(store::save_audio_chunks(db, id, *extras.chunks));
    // The provenance is a record of the sender's run: the transcript opens without it.
    if (extras.provenance_event) (void)store::append_timing_events(db, id, {*extras.provenance_event});
    return {};
}
// A package is some transcript's live document: opening it again opens that transcript, so two
// transcripts never write one document in turn, but only while it is the package that transcript
// bound. A transcript whose document was replaced by this package keeps its own beside it, with
// the audio it plays, before this package's audio is extracted.
Result<std::optional<std::string>> transcript_owning_document(const std::string& tavik_path, std::vector<KeptBeside>* kept) {
    auto db = TRY(store::open_db());
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));
    std::vector<store::Transcript> replaced;
    for (const auto& id : TRY(transcripts_bound_to_document(db, tavik_path))) {
        auto row = TRY(load_transcript(db, id));
        auto binding = TRY(load_document_binding(db, id));
        const std::string bound_path = row.tavik_document_path.value_or(tavik_path);
        if (TRY(document_ownership(row, binding, bound_path)) == DocumentOwnership::Own) return std::optional(id);
        replaced.push_back(std::move(row));
    }
    for (const auto& row : replaced) {
        const std::string moved = TRY(keep_both_documents(db, row, *row.tavik_document_path));
        if (kept) kept->push_back({row.id, moved});
    }
    return std::nullopt;
}

// Whether the transcript's document was moved or renamed to `tavik_path`: the package there shows
// the identity the transcript recorded at its last bind, somewhere else, and that place no longer
// holds it (a copy leaves the original where it was, and opens as a transcript of its own).
Result<bool> moved_here(store::Db& db, const std::string& id, const std::string& tavik_path, const DocumentIdentity& identity) {
    auto binding = TRY(load_document_binding(db, id));
    if (!binding || !binding->bound || *binding->bound != identity || !binding->path || *binding->path == tavik_path) return false;
    auto row = load_transcript(db, id);
    if (!row) return false;
    return TRY(document_ownership(*row, binding, *binding->path)) != DocumentOwnership::Own;
}

// The transcript whose document was moved or renamed to `tavik_path`, bound to it where it is now:
// its next sync writes there, and it plays the audio the package holds there.
Result<std::optional<std::string>> transcript_of_moved_document(const std::string& tavik_path) {
    auto identity = read_document_identity(tavik_path);
    if (!identity || !identity->documentId) return std::nullopt;
    auto db = TRY(store::open_db());
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));
    for (const auto& id : TRY(transcripts_that_bound_document(db, *identity->documentId))) {
        if (!TRY(moved_here(db, id, tavik_path, *identity))) continue;
        // Decided again under the locks a sync takes, in its order, so no sync writes the old place
        // between the decision and the new binding.
        auto sync_guard = tavik_sync_locks().lock(id);
        auto package_guard = tavik_package_audio::package_locks().lock(tavik_path);
        if (!TRY(moved_here(db, id, tavik_path, *identity))) continue;
        (void)TRY(tavik_package_audio::bind_transcript_playback_to_tavik_package_locked(db, id, tavik_path, *identity));
        platform::log::info(platform::log::tags::kAudio,
                            fmt::format("Transcript {}: its .tavik document is now {}", id, tavik_path));
        return std::optional(id);
    }
    return std::nullopt;
}
}  // namespace

Result<std::string> open_transcript_from_tavik_package(const std::string& given_path, std::vector<KeptBeside>* kept) {
    // The row keeps the package's path without "." steps or doubled slashes: the path is compared
    // with the paths other rows store. ".." steps stay, a link before them decides where they go.
    std::filesystem::path normal;
    for (const auto& part : std::filesystem::path(given_path))
        if (part != ".") normal /= part;
    const std::string tavik_path = normal.empty() ? given_path : normal.string();
    if (auto own = TRY(transcript_owning_document(tavik_path, kept))) return *own;
    if (auto moved = TRY(transcript_of_moved_document(tavik_path))) return *moved;
    const Payload p = TRY(read_payload(tavik_path));
    Extras extras = TRY(checked_extras(p));
    auto package_guard = tavik_package_audio::package_locks().lock(tavik_path);
    const auto extraction = TRY(tavik_package_audio::extract_package_locked(tavik_path, std::nullopt));
    const auto& playback = extraction.paths;
    keep_package_audio_chunks(extras, playback, tavik_path);

    auto name = tavik_package::path_file_name(tavik_path);
    const std::string filename = name && platform::is_valid_utf8(*name) ? *name : "import.tavik";
    const std::string id = platform::uuid_v4();
    const std::string status = p.status.value_or("COMPLETED");
    auto db = TRY(store::open_db());
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));
    // The row and everything stored with it in one transaction: a failure on the way leaves nothing.
    auto tx = TRY(db.begin_immediate());
    // The payload's audioPath names a file on the sender's disk: as the source it would decide what
    // the next sync encodes into the package. The package's own audio is the source; the sender's
    // path stays in the package's manifest as information only.
    if (auto inserted = db.execute(kInsertSql, id, filename, status, platform::rfc3339_utc_now(), playback.primaryPath,
                                   playback.primaryPath, tavik_path, tavik_path, playback.channelFilesJson, p.duration,
                                   p.scheduledStartAt);
        !inserted)
        return fail("Failed to create transcript from .tavik: " + inserted.error());

    const auto [text, word_count] = words_text(p.words);
    const std::optional<std::string> paragraphs =
        p.paragraphs.empty() ? std::nullopt : std::optional(platform::dump_json(json(p.paragraphs)));
    if (auto updated = db.execute(kUpdateSql, id, text, platform::dump_json(json(p.words)), text, status, p.reviewerStatus,
                                  p.progressPercent, paragraphs, case_details_text(p), p.scheduledStartAt,
                                  json_text(p.selectionHistory), json_text(p.checkpoints), step_list_text(p),
                                  json_text(p.channelConfig), json_text(p.activityAnalysis), json_text(p.notesJson),
                                  json_text(p.overtalkRegions), json_text(p.editHistory), p.caseTitle, word_count);
        !updated)
        return fail("Failed to update imported transcript: " + updated.error());

    TRY_STATUS(store_extras(db, id, extras));
    // The new transcript writes documents of its own id; what it opened is the package it is bound
    // to. Its audio lies in the cache alone, which no fingerprint counts: the chunks kept name only
    // that audio.
    const auto opened = TRY(load_transcript(db, id));
    TRY_STATUS(save_document_binding(db, id, {platform::uuid_v4(), tavik_path, extraction.identity,
                                              compute_audio_fingerprint(opened, {})}));
    if (auto committed = tx.commit(); !committed) return fail("Failed to create transcript from .tavik: " + committed.error());
    platform::log::info(platform::log::tags::kAudio,
                        fmt::format("Opened .tavik package {} as transcript {} (playback from package FLAC)", tavik_path, id));
    return id;
}
}  // namespace tavik_document
