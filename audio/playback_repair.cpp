#include "audio/playback_repair.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "audio/channel_split.hpp"
#include "audio/split_persist.hpp"
#include "audio/trm_concat.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
constexpr const char* kNothingToDo = "TRM playback paths are present or this session is not TRM-based.";
constexpr const char* kNoSource = "No readable .trm file on disk (source_file_path) to rebuild channel audio.";
constexpr const char* kRebuilt = "Rebuilt TRM channel split under Application Support (trm_split/).";
constexpr const char* kRecordingMissing = "Not every recording of this hearing is on disk to rebuild its channel audio.";

// The path's metadata can be read (it exists; symbolic links followed).
bool exists_on_disk(std::string_view path) {
    std::error_code ec;
    auto status = fs::status(fs::path(path), ec);
    return !ec && status.type() != fs::file_type::not_found;
}

bool blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

bool usable_file(const json& value) {
    return value.is_string() && !blank(value.get_ref<const std::string&>()) && exists_on_disk(value.get_ref<const std::string&>());
}

bool recorded_files_missing(const std::optional<std::string>& channel_files) {
    if (!channel_files) return true;
    auto files = platform::parse_json(*channel_files);
    if (!files || !files->is_object()) return true;
    auto mix = files->find("allMixPath");
    if (mix == files->end() || !usable_file(*mix)) return true;
    auto channels = files->find("channelPaths");
    if (channels == files->end() || !channels->is_array() || channels->empty()) return true;
    for (const auto& c : *channels)
        if (!usable_file(c)) return true;
    return false;
}

// A split file this much shorter than the recording was cut off: the writer was killed, or the
// disk ran full.
constexpr double kShortfallSeconds = 0.5;

// Whether a recorded playback file probes shorter than the recording it was split from. Files
// are judged only when the record states the recording's length.
bool recorded_files_fall_short(const std::optional<std::string>& channel_files) {
    auto files = platform::parse_json(channel_files.value_or(""));
    if (!files || !files->is_object()) return false;
    auto length = files->find("duration");
    if (length == files->end() || !length->is_number() || !(length->get<double>() > 0)) return false;
    std::vector<std::string> paths{files->value("allMixPath", std::string())};
    for (const auto& c : files->value("channelPaths", json::array()))
        if (c.is_string()) paths.push_back(c.get<std::string>());
    for (const auto& path : paths) {
        auto probed = jobs::probe_audio_duration_sec(path);
        if (!probed || *probed < length->get<double>() - kShortfallSeconds) {
            platform::log::info(platform::log::tags::kAudio, "ensure_trm_playback_assets file falls short: " + path);
            return true;
        }
    }
    return false;
}

platform::ordered_json reply(const char* message, bool repaired) {
    platform::ordered_json r = platform::ordered_json::object();
    r["message"] = message;
    r["repaired"] = repaired;
    return r;
}

// The recordings of a hearing of several TRM files, in order, as its import listed them in the
// notes; empty for a transcript of one recording.
std::vector<std::string> hearing_recordings(const store::Transcript& row) {
    std::vector<std::string> paths;
    auto notes = platform::parse_json(row.notes_json.value_or(""));
    if (!notes || !notes->is_object()) return paths;
    auto manifest = notes->find("trmSegmentManifest");
    if (manifest == notes->end() || !manifest->is_array()) return paths;
    for (const auto& entry : *manifest)
        if (entry.is_object() && entry.contains("path") && entry["path"].is_string()) paths.push_back(entry["path"]);
    if (paths.size() < 2) paths.clear();
    return paths;
}

// The longest length the transcript's playback was recorded with: its duration column and the
// length in its channel_files; 0 when neither says.
double recorded_length(const store::Transcript& row) {
    double length = row.duration.value_or(0);
    auto files = platform::parse_json(row.channel_files.value_or(""));
    if (files && files->is_object() && files->contains("duration") && (*files)["duration"].is_number())
        length = std::max(length, (*files)["duration"].get<double>());
    return length;
}

// The recording to split: the TRM file itself, or the hearing's recordings joined in the
// transcript's folder (the caller removes that join once split). Nothing when a listed recording
// is gone: a split of the others would be shorter than the hearing.
struct RepairSource {
    std::string path;
    bool joined = false;
};
Result<std::optional<RepairSource>> repair_source(jobs::FfmpegGate& gate, const store::Transcript& row,
                                                  const std::string& trm, const std::string& transcript_id) {
    const std::vector<std::string> recordings = hearing_recordings(row);
    if (recordings.empty()) return std::optional(RepairSource{trm, false});
    for (const auto& path : recordings)
        if (!exists_on_disk(path)) return std::optional<RepairSource>();
    json join = TRY(concatenate_trm_files_impl(gate, {recordings, transcript_id}));
    return std::optional(RepairSource{join["file_path"].get<std::string>(), true});
}
}  // namespace

std::optional<std::string> trm_source_path_for_repair(const store::Transcript& row) {
    if (!row.source_file_path) return std::nullopt;
    const std::string path(platform::trim_white_space(*row.source_file_path));
    if (path.empty() || !platform::ends_with_ignoring_ascii_case(path, ".trm") || !exists_on_disk(path)) return std::nullopt;
    return path;
}

bool trm_playback_needs_regen(const store::Transcript& row) {
    if (!trm_source_path_for_repair(row)) return false;
    if (!row.file_url) return true;
    std::string_view url = platform::trim_white_space(*row.file_url);
    if (url.empty() || !exists_on_disk(url)) return true;
    return recorded_files_missing(row.channel_files);
}

Result<platform::ordered_json> ensure_trm_playback_assets(platform::App& app, jobs::FfmpegGate& gate,
                                                          jobs::JobManager& manager, const std::string& transcript_id) {
    auto row = TRY(store::get_transcript_sync(transcript_id));
    if (!row) return fail("Transcript not found");
    if (!trm_playback_needs_regen(*row) && !(trm_source_path_for_repair(*row) && recorded_files_fall_short(row->channel_files)))
        return reply(kNothingToDo, false);
    auto trm = trm_source_path_for_repair(*row);
    if (!trm) return reply(kNoSource, false);
    platform::log::info(platform::log::tags::kAudio, fmt::format("ensure_trm_playback_assets rebuilding split transcript_id={} trm={}",
                                    transcript_id, *trm));
    auto source = TRY(repair_source(gate, *row, *trm, transcript_id));
    if (!source) return reply(kRecordingMissing, false);
    auto split = split_recording(app, gate, {source->path, transcript_id, std::nullopt});
    if (source->joined) {
        std::error_code ignored;
        fs::remove(source->path, ignored);
    }
    if (!split) return std::unexpected(split.error());
    // A rebuild from a recording that became shorter (or from only part of a hearing) would
    // silently cut the transcript's audio: the recorded playback stays.
    const double rebuilt = split->value("duration", 0.0), recorded = recorded_length(*row);
    if (rebuilt < recorded - kShortfallSeconds)
        return fail(fmt::format("Rebuilt playback lasts {:.1f} s but the transcript's playback lasts {:.1f} s; it was kept",
                                rebuilt, recorded));
    TRY_STATUS(persist_trm_split_for_transcript(app, manager, transcript_id, *split));
    return reply(kRebuilt, true);
}
}  // namespace audio
