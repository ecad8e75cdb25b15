#include "audio/trm_concat.hpp"

#include <chrono>
#include <filesystem>
#include <fmt/format.h>

#include "audio/join_inputs.hpp"
#include "jobs/concat_list.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/trm_signature.hpp"
#include "platform/files.hpp"
#include "platform/keyed_mutex.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
constexpr std::size_t kStderrShown = 800;

// Joins into the same folder within the same millisecond would pick the same output name: each
// join holds its name while it runs and takes the next free one when it is held or already used.
platform::KeyedMutex& output_names() {
    static platform::KeyedMutex names;
    return names;
}

// The output of a join, without extension: ".trm" after a stream copy, ".flac" otherwise.
struct OutputStem {
    fs::path stem;
    fs::path flac() const { return fs::path(stem).concat(".flac"); }
    fs::path trm() const { return fs::path(stem).concat(".trm"); }
};

// Every input becomes quad at 44.1 kHz before the concatenation. A four-channel input is relabelled
// channel by channel first: converting the recorders' "4.0" layout to quad would otherwise remix
// the centre and back channels into their neighbours and move speakers between channels.
std::string filter_graph(const std::vector<JoinInput>& inputs) {
    return concat_filter_graph(inputs.size(), [&](std::size_t i) {
        std::string relabel = inputs[i].format.channels == 4 ? "channelmap=map=0|1|2|3:channel_layout=quad," : "";
        return relabel + "aformat=sample_rates=44100:channel_layouts=quad";
    });
}

// Runs the join of two or more inputs: ("stream_copy", the ".trm" path) or ("filter_concat", the
// ".flac" path).
Result<std::pair<std::string, std::string>> concatenate_trm_paths(jobs::FfmpegGate& gate,
                                                                  const std::vector<std::string>& paths,
                                                                  const OutputStem& out, const fs::path& list_dir) {
    std::error_code ec;
    if (out.flac().has_parent_path()) {
        fs::create_directories(out.flac().parent_path(), ec);
        if (ec) return fail("Failed to create TRM concat output dir: " + platform::os_error_text(ec));
    }
    // Joins of other folders in the same millisecond share the list's name: claim a free one. It
    // goes when the join ends, however it ends.
    auto claimed = platform::claim_free_file(list_dir, fmt::format("tavik_trm_concat_{}", platform::unix_millis_now()), ".txt");
    if (!claimed) return fail("Failed to create concat list file: " + platform::os_error_text(claimed.error()));
    const auto list = platform::PartialFile::at(*claimed);
    TRY_STATUS(jobs::write_concat_list_file(paths, list.path()));
    const auto inputs = TRY(probe_join_inputs(gate, paths));

    // Packets of different codecs, rates or channel counts cannot follow one another in one
    // stream (a 48 kHz part copied after a 44.1 kHz one would play 8.8 % slow): only inputs of
    // one format are copied, and the copy counts only when it holds every input. The copy runs
    // without "-xerror": the muxer's correction of the AAC priming overlap at every part boundary
    // ("Non-monotonous DTS") would count as an error; every input was read by the probe above.
    // Both runs write under a hidden name that becomes the output's only once it is checked.
    if (share_one_format(inputs)) {
        platform::PartialFile copied = platform::PartialFile::beside(out.trm());
        // ffmpeg knows no muxer for ".trm": the container is named.
        auto copy = gate.status(jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-f", "concat",
                                                      "-safe", "0", "-i", list.path(), "-c", "copy", "-f", "mp4", copied.path()})
                                    .reads(paths));
        if (copy && copy->success() && fs::exists(copied.path(), ec)) {
            if (auto checked = check_joined_duration(gate, copied.path(), inputs); checked) {
                const std::string trm = out.trm().string();
                TRY_STATUS(copied.publish_over(trm));
                platform::log::info(platform::log::tags::kAudio, "TRM concat stream-copy OK → " + trm);
                return std::pair{std::string("stream_copy"), trm};
            } else {
                platform::log::warn(platform::log::tags::kAudio, checked.error() + "; trying filter decode concat");
            }
        } else if (copy) {
            platform::log::warn(platform::log::tags::kAudio, fmt::format("TRM concat stream-copy failed (code={}); trying filter decode concat",
                                            platform::exit_code_text(*copy)));
        } else {
            platform::log::warn(platform::log::tags::kAudio, fmt::format("TRM concat stream-copy error: {}; trying filter decode concat",
                                            copy.error()));
        }
    } else {
        platform::log::info(platform::log::tags::kAudio, "TRM concat inputs differ in codec, rate or channels; decoding");
    }

    // "-xerror": an input that fails to decode fails the join instead of being cut short.
    const std::string flac = out.flac().string();
    platform::PartialFile decoded = platform::PartialFile::beside(out.flac());
    platform::Command decode = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "warning", "-y", "-xerror"});
    for (const auto& p : paths) decode.args({"-i", p});
    decode.args({"-filter_complex", filter_graph(inputs), "-map", "[joined]", "-c:a", "flac", "-compression_level", "8",
                 decoded.path()});
    auto run = TRY(gate.output(decode));
    if (!run.status.success()) {
        std::string err = platform::lossy_utf8(run.stderr_bytes);
        platform::log::error(platform::log::tags::kAudio, "TRM filter concat failed: " + err);
        return fail(fmt::format("ffmpeg TRM filter concat exited with code: {}. {}", platform::exit_code_text(run.status),
                                err.substr(0, kStderrShown)));
    }
    TRY_STATUS(check_joined_duration(gate, decoded.path(), inputs));
    TRY_STATUS(decoded.publish_over(flac));
    platform::log::info(platform::log::tags::kAudio, fmt::format("TRM filter concat OK → {} ({} inputs)", flac, paths.size()));
    return std::pair{std::string("filter_concat"), flac};
}
}  // namespace

Result<json> concatenate_trm_files_impl(jobs::FfmpegGate& gate, const TrmConcatInput& input) {
    const auto& paths = input.paths;
    if (paths.empty()) return fail("No TRM files provided");
    std::error_code ec;
    if (paths.size() == 1) {
        auto size = fs::file_size(paths[0], ec);
        if (ec) return fail("Failed to stat file: " + platform::os_error_text(ec));
        return json{{"file_path", paths[0]}, {"file_size", size}, {"concatMode", "passthrough"}};
    }
    const std::int64_t ms = platform::unix_millis_now();
    const JoinFolder folder = TRY(join_folder(input.transcript_id, "tavik_trm_merged_"));

    for (int n = 0;; ++n) {
        const std::string& prefix = folder.name_prefix;
        OutputStem out{folder.dir / (n == 0 ? fmt::format("{}{}", prefix, ms) : fmt::format("{}{}_{}", prefix, ms, n))};
        auto held = output_names().lock(out.stem.string());
        if (fs::exists(out.flac(), ec) || fs::exists(out.trm(), ec)) continue;

        auto start = std::chrono::steady_clock::now();
        auto [mode, result] = TRY(concatenate_trm_paths(gate, paths, out, folder.list_dir()));
        auto duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        auto size = fs::file_size(result, ec);
        if (ec) return fail("Failed to stat joined TRM: " + platform::os_error_text(ec));
        std::string shown = platform::lossy_utf8(result);
        platform::log::info(platform::log::tags::kAudio, fmt::format("concatenate_trm_files joined {} TRM(s) → {} mode={} ({} bytes, {}ms)",
                                        paths.size(), shown, mode, size, duration_ms));
        return json{{"file_path", shown},
                    {"file_size", size},
                    {"concatMode", mode},
                    {"inputCount", paths.size()},
                    {"durationMs", duration_ms}};
    }
}

Result<json> check_trm_concat_compatible(const std::vector<std::string>& paths) {
    if (paths.empty()) return fail("No TRM files provided");
    if (paths.size() == 1) return json{{"compatible", true}, {"reason", "single_file"}, {"signatures", json::array()}};
    std::vector<jobs::TrmAudioSignature> signatures;
    for (const auto& p : paths) {
        auto probe = TRY(jobs::ffprobe_audio_format(p));
        auto sig = jobs::audio_signature_from_probe(probe, p);
        if (!sig) return fail("No audio stream in TRM: " + p);
        signatures.push_back(*sig);
    }
    bool same = std::all_of(signatures.begin(), signatures.end(), [&](auto& s) { return s == signatures.front(); });
    json list = json::array();
    for (const auto& s : signatures) list.push_back(jobs::signature_to_json(s));
    return json{{"compatible", same},
                {"reason", same ? "matching_codec_channels_sample_rate" : "mismatched_audio_streams"},
                {"signatures", list}};
}
}  // namespace audio
