/*
 * Finds the audio file for a transcript's mix peaks. The row and the caller's hint give an ordered
 * list of distinct paths, and the first one that passes the checks wins. If none does and the row
 * calls for it, the TRM playback files are rebuilt, the row is read again and the search runs once
 * more. A final failure lists the paths tried.
 */
#include "analysis/peak_paths.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>

#include "analysis/decoder.hpp"
#include "audio/playback_repair.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "jobs/job_manager.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"

namespace analysis {
using platform::json;

namespace {
void add_candidate(std::vector<std::string>& list, std::string_view text) {
    std::string_view t = platform::trim_white_space(text);
    if (t.starts_with("file://")) t.remove_prefix(7);
    if (t.empty()) return;
    if (std::find(list.begin(), list.end(), t) != list.end()) return;
    list.emplace_back(t);
}

// Text that is not a JSON object adds nothing and raises no error, so the row's other paths still
// get their turn.
void add_split_files(std::vector<std::string>& list, const std::string& channel_files) {
    auto files = platform::parse_json(channel_files);
    if (!files || !files->is_object()) return;
    // The keys are alternatives for the same thing, but the loop does not stop at the first hit:
    // whichever are present contribute, in this order. Values of another type are passed over.
    for (const char* key : {"allMixPath", "all_mix_path", "all"})
        if (auto it = files->find(key); it != files->end() && it->is_string()) add_candidate(list, it->get_ref<const std::string&>());
    for (const char* key : {"channelPaths", "channel_paths", "channels"}) {
        auto it = files->find(key);
        if (it == files->end() || !it->is_array()) continue;
        for (const auto& path : *it)
            if (path.is_string()) add_candidate(list, path.get_ref<const std::string&>());
    }
}

bool named_as_video(const std::string& path) {
    std::string name = platform::ascii_lower(platform::trim_white_space(path));
    return name.ends_with(".avi") || name.ends_with(".divx");
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Turns a missing row into an error, so callers hold a real transcript; a failed query keeps its
// own text.
Result<store::Transcript> read_row(const std::string& id) {
    auto row = TRY(store::get_transcript_sync(id));
    if (!row) return fail("Transcript not found");
    return std::move(*row);
}

std::string no_readable_audio(const std::string& id, const std::string& hint, const std::vector<std::string>& tried) {
    std::string list;
    for (const auto& path : tried) list += (list.empty() ? "" : ", ") + path;
    if (list.empty()) list = "(none)";
    // The hint is written as a JSON string, so an empty one shows as "" and odd characters are
    // escaped.
    return fmt::format("No readable audio file on disk for waveform peaks (transcript {}). Caller hint was {}. Tried (in order): {}",
                       id, json(hint).dump(), list);
}
}  // namespace

// The order of these calls is the order of preference, since the search takes the first usable
// path.
std::vector<std::string> waveform_peak_path_candidates(const store::Transcript& row, const std::string& hint) {
    std::vector<std::string> list;
    add_candidate(list, hint);
    if (row.channel_files) add_split_files(list, *row.channel_files);
    if (row.file_url) add_candidate(list, *row.file_url);
    if (row.source_file_path) add_candidate(list, *row.source_file_path);
    return list;
}

std::optional<std::string> first_readable_waveform_path(const store::Transcript& row, const std::string& hint) {
    for (const auto& path : waveform_peak_path_candidates(row, hint)) {
        // The cheap tests come first: the name, then the presence on disk, and only then are the
        // file's first bytes read. A video renamed to .wav passes this line and is caught by the
        // next test.
        if (named_as_video(path) || !exists(path)) continue;
        if (is_riff_avi(path)) {
            platform::log::warn(platform::log::tags::kWaveform, "skipping RIFF/AVI file for mix peaks (wrong extension or video source): " + path);
            continue;
        }
        return path;
    }
    return std::nullopt;
}

Result<std::string> resolve_waveform_audio_path(platform::App& app, const std::string& transcript_id,
                                                const std::string& hint) {
    store::Transcript row = TRY(read_row(transcript_id));
    if (auto path = first_readable_waveform_path(row, hint)) return *path;
    if (audio::trm_playback_needs_regen(row)) {
        auto repaired = audio::ensure_trm_playback_assets(app, *app.state<jobs::FfmpegGate>(), *app.state<jobs::JobManager>(),
                                                          transcript_id);
        // The outcome of the repair is only logged. Either way the row is read again, as the
        // repair may have changed its paths.
        if (repaired)
            platform::log::info(platform::log::tags::kAudio, "resolve_waveform_audio_path ensure_trm_playback_assets " +
                                platform::dump_json(*repaired));
        else
            platform::log::warn(platform::log::tags::kAudio, "resolve_waveform_audio_path ensure_trm_playback_assets failed: " + repaired.error());
        // A row that has vanished meanwhile is no error at this point; the read below reports it.
        if (auto again = TRY(store::get_transcript_sync(transcript_id)))
            if (auto path = first_readable_waveform_path(*again, hint)) return *path;
    }
    // Read afresh so that the message lists the paths as they stand after the repair.
    row = TRY(read_row(transcript_id));
    return fail(no_readable_audio(transcript_id, hint, waveform_peak_path_candidates(row, hint)));
}
}  // namespace analysis
