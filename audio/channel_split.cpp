#include "audio/channel_split.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <limits>

#include "audio/channel_levels.hpp"
#include "audio/probe_facts.hpp"
#include "audio/split_dir.hpp"
#include "audio/split_persist.hpp"
#include "platform/golden_mode.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/job_manager.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
constexpr const char* kCleanupChain = "highpass=f=80,alimiter=limit=0.95,dynaudnorm=f=75:g=15";
constexpr const char* kGoldenDroppedKeys[] = {"probe", "channelAnalysis", "channelWavs", "suggestedAsrMixGains"};

struct ProbeFacts {
    std::int32_t channels = 1;
    std::string layout;
    double duration = 0;
};

ProbeFacts read_probe(const json& probe, const std::string& path) {
    ProbeFacts facts;
    if (const json* audio = first_audio_stream(probe)) {
        auto c = audio->find("channels");
        if (c != audio->end() && c->is_number_integer() &&
            !(c->is_number_unsigned() && c->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
            facts.channels = static_cast<std::int32_t>(c->get<std::int64_t>());
        auto l = audio->find("channel_layout");
        if (l != audio->end() && l->is_string()) facts.layout = l->get<std::string>();
    }
    // Court recorders write four channels whatever the file's header claims.
    if (platform::ends_with_ignoring_ascii_case(path, ".trm") && facts.channels <= 3) {
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("TRM file reported {} channels, forcing 4 for recorder format", facts.channels));
        facts.channels = 4;
    }
    facts.duration = probed_duration(probe);
    return facts;
}

// A fade-out placed before 0.3 s from the end; a recording of 0.6 s or less (or of unknown length)
// is faded in only, since a fade-out from its start would leave the rest of every file silent.
std::string fade_out(double duration, const char* seconds) {
    if (!(duration > 0.6)) return "";
    return fmt::format(",afade=t=out:st={}:d={}", platform::shortest_decimal(duration - 0.3), seconds);
}

std::string debug_text(const std::optional<std::string>& id) { return id ? fmt::format("Some({:?})", *id) : "None"; }

std::string quoted_keys(const json& record) {
    std::string text = "[";
    for (auto it = record.begin(); it != record.end(); ++it)
        text += (it == record.begin() ? "" : ", ") + fmt::format("{:?}", it.key());
    return text + "]";
}

Result<std::string> output_dir(const std::optional<std::string>& transcript_id, const std::string& path) {
    if (transcript_id) return trm_split_working_dir(*transcript_id, path);
    return claim_temp_split_dir();
}
}  // namespace

std::string split_filter_graph(int channels, double duration) {
    std::string graph;
    for (int i = 0; i < channels; ++i)
        graph += fmt::format("[0:a]pan=mono|c0=c{},{},afade=t=in:st=0:d=0.2{}[ch{}];", i, kCleanupChain,
                             fade_out(duration, "0.2"), i);
    const char* mix_source = channels == 4 ? "pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3"
                                           : "aformat=sample_rates=44100:channel_layouts=mono";
    return graph + fmt::format("[0:a]{},afade=t=in:st=0:d=0.25{}[mix]", mix_source, fade_out(duration, "0.25"));
}

Result<json> split_audio_channels_impl(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> transcript_id;
    if (input.transcript_id) {
        std::string_view trimmed = platform::trim_white_space(*input.transcript_id);
        if (!trimmed.empty()) transcript_id = std::string(trimmed);
    }
    const std::string& path = input.path;
    platform::log::info(
        platform::log::tags::kAudio, fmt::format("split_audio_channels file={} transcript_id={}", path, debug_text(transcript_id)));

    const std::string dir = TRY(output_dir(transcript_id, path));
    auto folder_lock = lock_split_folder(dir);

    auto probe = jobs::ffprobe_audio(path);
    if (!probe) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels ffprobe failed: " + probe.error());
        return fail(probe.error());
    }
    const ProbeFacts facts = read_probe(*probe, path);
    platform::log::info(platform::log::tags::kAudio, fmt::format("TRM probe: {} channels, layout={}, duration={:.1f}s, file={}",
                                    facts.channels, facts.layout, facts.duration, path));

    const std::string graph = split_filter_graph(facts.channels, facts.duration);
    platform::log::info(platform::log::tags::kAudio, fmt::format("split_audio_channels per-channel cleanup: {}", kCleanupChain));

    std::vector<std::string> channel_paths;
    for (int n = 1; n <= facts.channels; ++n) channel_paths.push_back((fs::path(dir) / fmt::format("ch{}.mp3", n)).string());
    const std::string mix_path = (fs::path(dir) / "all_mix.mp3").string();

    int passes = 1;
    platform::Command pass = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", path, "-filter_complex", graph});
    for (int i = 0; i < facts.channels; ++i)
        pass.args({"-map", fmt::format("[ch{}]", i), "-c:a", "libmp3lame", "-q:a", "2", channel_paths[i]});
    pass.args({"-map", "[mix]", "-c:a", "libmp3lame", "-q:a", "2", mix_path});
    auto status = gate.status(pass);
    if (!status) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels single-pass failed: " + status.error());
        return fail("ffmpeg single-pass split failed: " + status.error());
    }
    if (!status->success()) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels ffmpeg single-pass exited with error");
        return fail("ffmpeg single-pass channel split exited with error");
    }

    ChannelLevels levels = TRY(measure_channel_levels(gate, channel_paths, passes));
    const std::vector<double> gains = compute_asr_mix_gains_from_analysis(levels.entries);
    const AsrMixOutcome remix = apply_asr_mix_gains(gate, path, dir, facts.channels, gains);
    passes += remix.pass_added;

    json suggested = json::object();
    for (std::size_t i = 0; i < gains.size(); ++i) suggested[std::to_string(i)] = gains[i];
    json channels = json::array();
    for (const auto& p : channel_paths) channels.push_back(platform::lossy_utf8(p));
    const auto elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    platform::log::info(platform::log::tags::kAudio, fmt::format("split_audio_channels done out_dir={} channels={} all_mp3={} passes={} duration_ms={}",
                                    dir, facts.channels, mix_path, passes, elapsed_ms));
    json record{{"all", platform::lossy_utf8(mix_path)},
                {"asrMixNormalized", remix.normalized},
                {"channelAnalysis", levels.entries},
                {"channelCount", facts.channels},
                {"channelLayout", facts.layout},
                {"channelWavs", json::array()},
                {"channels", channels},
                {"dir", platform::lossy_utf8(dir)},
                {"duration", facts.duration},
                {"ffmpegPassCount", passes},
                {"primaryChannel", levels.primary_channel},
                {"probe", *probe},
                {"splitDurationMs", elapsed_ms},
                {"splitMode", "single-pass-mp3"},
                {"suggestedAsrMixGains", suggested}};

    if (transcript_id && input.skip_persist.value_or(false)) {
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("split_audio_channels skip_persist transcript_id={} file={}", *transcript_id, path));
    } else if (transcript_id) {
        auto manager = app.state<jobs::JobManager>();
        if (auto saved = persist_trm_split_for_transcript(app, *manager, *transcript_id, record); !saved)
            platform::log::warn(platform::log::tags::kAudio, fmt::format(
                "split_audio_channels persist failed transcript_id={} err={} \u2014 caller may retry persist",
                *transcript_id, saved.error()));
    }

    if (platform::is_golden_run()) {
        for (const char* key : kGoldenDroppedKeys) record.erase(key);
        platform::log::info("[golden] split_audio_channels returning payload keys=" + quoted_keys(record));
    }
    return record;
}
}  // namespace audio
