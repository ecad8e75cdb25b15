/*
 * Turns the record of a channel split into a transcript's stored playback. The record is first
 * normalised into the channel_files object, and the later steps read their values from that
 * object, so they meet defaults instead of missing or ill-typed fields. Order matters:
 * channel_files is written first, as its failure must stop the rest, and the mix jobs start only
 * once file_url points at the mix. The playback variant builds a split record of its own and takes
 * the same path.
 */
#include "audio/split_persist.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <limits>

#include "audio/background_jobs.hpp"
#include "platform/golden_mode.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "store/transcript_updates.hpp"

namespace audio {
using platform::json;
using platform::ordered_json;

namespace {
std::string string_or_empty(const json& split, const char* key) {
    auto it = split.find(key);
    return it != split.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A whole number within the signed 64-bit range; numbers written with a fraction or an exponent
// are not whole here, whatever their value.
std::int64_t integer_or(const json& split, const char* key, std::int64_t fallback) {
    auto it = split.find(key);
    if (it == split.end() || !it->is_number_integer()) return fallback;
    // get<int64_t> would wrap a larger unsigned value: 9223372036854775808 is one too many and
    // would turn negative, so it gives the fallback.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fallback;
    return it->get<std::int64_t>();
}

std::vector<std::string> strings_of(const json& split, const char* key) {
    std::vector<std::string> out;
    auto it = split.find(key);
    if (it == split.end() || !it->is_array()) return out;
    // Entries that are not strings are dropped, so later ones move up: ["a", 3, "b"] gives ["a",
    // "b"].
    for (const auto& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

double duration_of(const json& split) {
    auto it = split.find("duration");
    return it != split.end() && it->is_number() ? it->get<double>() : 0.0;
}
}  // namespace

ordered_json channel_files_from_split(const json& split_record) {
    // Static, because `split` below may refer to it. A record that is null or an array reads as an
    // empty object and still yields the full set of keys.
    static const json kEmpty = json::object();
    const json& split = split_record.is_object() ? split_record : kEmpty;
    auto analysis = split.find("channelAnalysis");
    const double duration = duration_of(split);
    ordered_json files = ordered_json::object();
    files["allMixPath"] = string_or_empty(split, "all");
    files["channelAnalysis"] = analysis != split.end() ? ordered_json(*analysis) : ordered_json(nullptr);
    files["channelCount"] = integer_or(split, "channelCount", 0);
    files["channelLayout"] = string_or_empty(split, "channelLayout");
    files["channelPaths"] = strings_of(split, "channels");
    files["channelWavPaths"] = strings_of(split, "channelWavs");
    files["duration"] = duration;
    files["primaryChannel"] = integer_or(split, "primaryChannel", 1);
    files["totalDurationSec"] = duration;
    return files;
}

Status persist_trm_split_for_transcript(platform::App& app, jobs::JobManager& manager, const std::string& transcript_id,
                                        const json& split) {
    const ordered_json files = channel_files_from_split(split);
    // A split stored for a row that is gone would be files nobody ever reads.
    TRY_STATUS(store::update_existing_transcript_text(store::TextColumn::ChannelFiles, transcript_id, platform::dump_json(files)));

    const double duration = files["duration"].get<double>();
    // A missing duration has become 0 and must not replace a length the row already has. A failure
    // is ignored here, so the playback is kept without its length.
    if (duration > 0) (void)store::update_transcript_duration(transcript_id, duration);

    const bool golden = platform::is_golden_run();
    auto channel_paths = files["channelPaths"].get<std::vector<std::string>>();
    // Queued before the mix is looked at, so a split without a mix still gets its channel peaks.
    if (golden) platform::log::info("[golden] skipping TRM channel peak precompute for transcript " + transcript_id);
    else if (!channel_paths.empty()) spawn_trm_channel_peaks_background(app, manager, transcript_id, std::move(channel_paths));

    const std::string mix = files["allMixPath"].get<std::string>();
    // Without a mix the row keeps its file_url, and the split still counts as stored.
    if (mix.empty()) return {};
    TRY_STATUS(store::update_transcript_text(store::TextColumn::FileUrl, transcript_id, mix));
    platform::log::info(platform::log::tags::kAudio, "Updated file_url to allMixPath for TRM transcript " + transcript_id);

    if (golden) return {};
    spawn_mix_waveform_peaks_background(app, manager, transcript_id, mix);
    spawn_activity_scan_background(app, manager, transcript_id, mix);
    return {};
}

Status persist_trm_playback_for_transcript(platform::App& app, jobs::JobManager& manager,
                                           const std::string& transcript_id, const std::string& all_mix_path,
                                           const std::vector<std::string>& channel_paths, double duration) {
    // These are the keys of a split record, not of channel_files; a misspelt one would silently
    // become its default. The count follows the paths: three paths give 3.
    const json split{{"all", all_mix_path},
                     {"channels", channel_paths},
                     {"channelWavs", json::array()},
                     {"channelCount", channel_paths.size()},
                     {"channelLayout", ""},
                     {"channelAnalysis", nullptr},
                     {"primaryChannel", 1},
                     {"duration", duration}};
    TRY_STATUS(persist_trm_split_for_transcript(app, manager, transcript_id, split));
    // The call above passes on only a positive duration and ignores a failure; this one hands on
    // any value and reports a failure.
    TRY_STATUS(store::update_transcript_duration(transcript_id, duration));
    platform::log::info(platform::log::tags::kMultiTrmDiag, fmt::format(
        "persist_trm_playback_for_transcript id={} duration={:.1f}s all_mix={} channels={}",
        transcript_id, duration, all_mix_path, channel_paths.size()));
    return {};
}
}  // namespace audio
