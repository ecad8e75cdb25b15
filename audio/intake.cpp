#include "audio/intake.hpp"

#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "audio/background_jobs.hpp"
#include "platform/golden_mode.hpp"
#include "jobs/job_manager.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/partial_file.hpp"
#include "platform/work_notes.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/audio_intake.hpp"
#include "store/paths.hpp"
#include "store/schema.hpp"
#include "store/transcript_updates.hpp"

namespace audio {
namespace fs = std::filesystem;
using store::AudioProcessingRequest;

Result<std::string> copy_into_library(platform::App& app, const std::string& transcript_id, const std::string& source) {
    const fs::path folder = fs::path(TRY(store::get_transcript_dir(transcript_id))) / "source";
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return fail(platform::io_error_message(made));
    const fs::path dest = TRY(platform::unique_library_copy_dest(folder, source));

    // The copy is made under a partial name: a half copy never passes for the recording.
    platform::PartialFile partial = platform::PartialFile::beside(dest);
    auto copy = app.runtime().run_blocking([source, to = partial.path()] {
        std::error_code error;
        fs::copy_file(source, to, fs::copy_options::overwrite_existing, error);
        return error;
    });
    std::error_code copy_error;
    try {
        copy_error = copy.get();
    } catch (const std::exception& e) {
        return fail(fmt::format("Copy task join failed: {}", e.what()));
    }
    if (copy_error) return fail("Failed to copy source audio into library: " + platform::io_error_message(copy_error));
    TRY_STATUS(partial.publish_over(dest));

    std::string stored = platform::lossy_utf8(dest.string());
    platform::log::info(
        platform::log::tags::kAudio, fmt::format("Copied source audio to library transcript_id={} dest={}", transcript_id, stored));
    return stored;
}

namespace {
// Paths sent by the interface are valid UTF-8, and no character outside ASCII lower-cases into
// ".trm", so the ASCII test says the same as a Unicode lower-casing would.
bool is_trm_path(const std::string& path) { return platform::ends_with_ignoring_ascii_case(path, ".trm"); }

// The probe, then either the waveform peaks and the speech scan or, for a TRM recording, the
// channel split. Golden runs skip all but the peaks of a plain recording; each test of the mode is
// made where it decides.
void queue_background_jobs(platform::App& app, const std::string& transcript_id, const std::string& audio_path,
                           bool skip_trm_split) {
    jobs::JobManager& manager = *app.state<jobs::JobManager>();
    if (!platform::is_golden_run()) {
        spawn_probe_background(manager, transcript_id, audio_path);
    } else {
        platform::log::info(fmt::format("[golden] skipping ffprobe background job for transcript {}", transcript_id));
    }
    if (!is_trm_path(audio_path)) {
        spawn_import_peaks_background(app, manager, transcript_id, audio_path);
        if (!platform::is_golden_run()) spawn_activity_scan_background(app, manager, transcript_id, audio_path);
    } else if (!skip_trm_split && !platform::is_golden_run()) {
        spawn_trm_channel_split_background(app, manager, transcript_id, audio_path);
    } else {
        platform::log::info(platform::log::tags::kAudio, fmt::format(
            "process_audio_files skipping eager TRM split (recipe will own it) transcript_id={}",
            transcript_id));
    }
}

// Everything after the row exists: the optional copies, the paths, the jobs. Every recording of
// the hearing is copied, so that the library alone holds what a run, a playback or a repair reads.
Status take_in_files(platform::App& app, store::Db& db, const store::AudioOnlyTranscript& row,
                     const AudioProcessingRequest& request) {
    if (request.files.empty()) return {};
    std::vector<std::string> stored = request.files;
    if (request.copySourceAudioToLibrary)
        for (auto& path : stored) path = TRY(copy_into_library(app, row.id, path));
    TRY_STATUS(store::record_intake_paths(db, row.id, stored.front(), request.files.front()));
    if (request.copySourceAudioToLibrary && stored.size() > 1)
        TRY_STATUS(store::record_notes(db, row.id, store::library_copy_notes(row.notes_json, request.files, stored)));
    queue_background_jobs(app, row.id, stored.front(), request.skipTrmBackgroundSplit);
    return {};
}
}  // namespace

Result<std::string> process_audio_files(platform::App& app, const AudioProcessingRequest& request) {
    store::Db db = TRY(store::open_db());
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));

    store::AudioOnlyTranscript row;
    row.id = platform::uuid_v4();
    row.created_at = platform::rfc3339_utc_now();
    row.case_metadata = store::case_metadata_text(request.metadata);
    row.filename = store::intake_file_name(request.displayFilename, request.files);
    row.scheduled_start_at = request.scheduledStartAt;
    if (request.sourceSegmentManifestJson) row.notes_json = store::segment_manifest_notes(*request.sourceSegmentManifestJson);
    TRY_STATUS(store::insert_audio_only_transcript(db, row));

    // Until the recording is in place the row is an unfinished import; one that a killed process
    // left is marked failed at the next start.
    const platform::WorkNote importing(store::kUnfinishedImportNote, row.id);
    if (auto taken = take_in_files(app, db, row, request); !taken) {
        if (auto marked = store::update_transcript_error(row.id, taken.error()); !marked) {
            platform::log::warn(fmt::format("Could not mark the failed import {} as failed: {}", row.id, marked.error()));
        }
        return fail(taken.error());
    }

    platform::log::info(fmt::format("Created audio-only transcript record: {} for files: {}", row.id, request.files));
    platform::log::info(fmt::format("Case metadata: {}", row.case_metadata));
    return row.id;
}
}  // namespace audio
