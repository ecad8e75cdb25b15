#include "audio/channel_split.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <future>
#include <sys/stat.h>
#include <vector>

#include "audio/channel_levels.hpp"
#include "audio/probe_facts.hpp"
#include "audio/split_dir.hpp"
#include "audio/split_persist.hpp"
#include "platform/golden_mode.hpp"
#include "platform/held_file.hpp"
#include "jobs/ffprobe.hpp"
#include "jobs/job_manager.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/partial_file.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "platform/work_notes.hpp"
#include "store/paths.hpp"
#include "store/transcript.hpp"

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

Result<ProbeFacts> read_probe(const json& probe, const std::string& path) {
    ProbeFacts facts;
    if (const json* audio = first_audio_stream(probe)) {
        if (auto channels = TRY(probed_channels(*audio, path))) facts.channels = static_cast<std::int32_t>(*channels);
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

// The channels [first, last) that one channel process encodes.
struct ChannelGroup {
    int first;
    int last;
};

// Two processes share the channels, the first taking the odd one out; one channel needs one.
std::vector<ChannelGroup> channel_groups(int channels) {
    if (channels <= 0) return {};
    if (channels == 1) return {{0, 1}};
    const int half = (channels + 1) / 2;
    return {{0, half}, {half, channels}};
}

struct SplitFiles {
    fs::path dir;
    fs::path final_file(const std::string& name) const { return dir / name; }
    // Where a file is written until the whole split has succeeded.
    fs::path partial_file(const std::string& name) const { return dir / ("partial_" + name); }
};

std::string channel_file_name(int channel) { return fmt::format("ch{}.mp3", channel + 1); }

// Each channel's chain goes to its encoder and, through asplit, to its level meter: the meter sees
// exactly the samples the encoder gets. The meters report at ffmpeg's info level.
platform::Command channel_group_command(const std::string& path, const SplitFiles& files, ChannelGroup group,
                                        double duration) {
    std::string graph;
    for (int i = group.first; i < group.last; ++i)
        graph += fmt::format("{}{},asplit[ch{}][level{}];[level{}]{},anullsink", i == group.first ? "" : ";",
                             split_channel_chain(i, duration), i, i, i, level_meter_name(i + 1));
    platform::Command pass = jobs::ffmpeg_command(
        {"-hide_banner", "-nostats", "-loglevel", "info", "-y", "-i", path, "-filter_complex", graph});
    for (int i = group.first; i < group.last; ++i)
        pass.args({"-map", fmt::format("[ch{}]", i), "-c:a", "libmp3lame", "-q:a", "2",
                   files.partial_file(channel_file_name(i)).string()});
    return pass;
}

Status pass_failure(const Result<platform::ExitStatus>& status) {
    if (!status) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels single-pass failed: " + status.error());
        return fail("ffmpeg single-pass split failed: " + status.error());
    }
    if (!status->success()) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels ffmpeg single-pass exited with error");
        return fail("ffmpeg single-pass channel split exited with error");
    }
    return {};
}

Result<platform::ExitStatus> exit_of(const Result<platform::ProcessOutput>& run) {
    if (!run) return fail(run.error());
    return run->status;
}

// Encodes every channel file, the two halves at once, and answers one volumedetect report per channel.
Result<std::vector<std::string>> encode_channels(platform::App& app, jobs::FfmpegGate& gate, const std::string& path,
                                                 const SplitFiles& files, int channels, double duration) {
    const auto groups = channel_groups(channels);
    std::vector<std::future<Result<platform::ProcessOutput>>> others;
    for (std::size_t g = 1; g < groups.size(); ++g)
        others.push_back(app.runtime().run_blocking(
            [&, group = groups[g]] { return gate.output(channel_group_command(path, files, group, duration)); }));
    std::vector<Result<platform::ProcessOutput>> runs;
    if (!groups.empty()) runs.push_back(gate.output(channel_group_command(path, files, groups[0], duration)));
    for (auto& other : others) runs.push_back(other.get());
    for (const auto& run : runs) TRY_STATUS(pass_failure(exit_of(run)));

    std::vector<std::string> reports;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (int i = groups[g].first; i < groups[g].last; ++i)
            reports.push_back(level_report_of(platform::lossy_utf8(runs[g]->stderr_bytes), i + 1));
    return reports;
}

struct MixOutcome {
    platform::PartialFile written;  // the finished mix under its temporary name
    bool normalized = false;        // it is the gain remix
    bool remix_ran = false;         // the remix ran successfully
};

// The gain remix when the levels differ; the plain mix when they do not or the remix failed.
Result<MixOutcome> encode_mix(jobs::FfmpegGate& gate, const std::string& path, const SplitFiles& files, int channels,
                              double duration, const std::vector<double>& gains) {
    if (asr_remix_wanted(channels, gains)) {
        auto remix = platform::PartialFile::at(files.final_file("all_mix_asr_tmp.mp3"));
        auto made = remix_asr_mix_with_gains(gate, path, remix.path(), gains);
        if (made) return MixOutcome{std::move(remix), true, true};
        platform::log::warn(platform::log::tags::kAudio, "ASR mix remix skipped: " + made.error());
    }
    auto plain = platform::PartialFile::at(files.partial_file("all_mix.mp3"));
    TRY_STATUS(pass_failure(gate.status(jobs::ffmpeg_command(
        {"-hide_banner", "-loglevel", "error", "-y", "-i", path, "-filter_complex", split_mix_chain(channels, duration) + "[mix]",
         "-map", "[mix]", "-c:a", "libmp3lame", "-q:a", "2", plain.path()}))));
    return MixOutcome{std::move(plain), false, false};
}

// A split that fails takes its folder with it when nothing else is in it (a folder holding an
// earlier split's files stays). It goes after the partial files, which are destroyed first.
struct EmptyFolderRemoval {
    std::string dir;
    bool keep = false;
    ~EmptyFolderRemoval() {
        std::error_code not_empty;
        if (!keep) fs::remove(dir, not_empty);
    }
};

constexpr mode_t kPrivateFileMode = 0600;

Result<std::string> output_dir(const std::optional<std::string>& transcript_id, const std::string& path) {
    if (transcript_id) return trm_split_working_dir(*transcript_id, path);
    return claim_temp_split_dir();
}
}  // namespace

std::string split_channel_chain(int channel, double duration) {
    return fmt::format("[0:a]pan=mono|c0=c{},{},afade=t=in:st=0:d=0.2{}", channel, kCleanupChain, fade_out(duration, "0.2"));
}

std::string split_mix_chain(int channels, double duration) {
    const char* mix_source = channels == 4 ? "pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3"
                                           : "aformat=sample_rates=44100:channel_layouts=mono";
    return fmt::format("[0:a]{},afade=t=in:st=0:d=0.25{}", mix_source, fade_out(duration, "0.25"));
}

std::optional<std::string> split_transcript_id(const SplitInput& input) {
    if (!input.transcript_id) return std::nullopt;
    std::string_view trimmed = platform::trim_white_space(*input.transcript_id);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Result<json> split_recording(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input) {
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::string> transcript_id = split_transcript_id(input);
    const std::string& path = input.path;
    platform::log::info(
        platform::log::tags::kAudio, fmt::format("split_audio_channels file={} transcript_id={}", path, debug_text(transcript_id)));

    // The recording as the split found it: one renamed over or rewritten meanwhile would give
    // files of two recordings. A path that cannot be opened fails in the probe with its own text.
    const auto source = platform::HeldFile::open(path);
    const std::string dir = TRY(output_dir(transcript_id, path));
    // A split cut short by the end of the process leaves its folder to the next start, to remove
    // when nothing else is in it.
    const platform::WorkNote making_folder(platform::kOutputFolderNote, dir);
    auto folder_lock = lock_split_folder(dir);
    EmptyFolderRemoval leave_no_empty_folder{dir};

    auto probe = jobs::ffprobe_audio(path);
    if (!probe) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels ffprobe failed: " + probe.error());
        return fail(probe.error());
    }
    const ProbeFacts facts = TRY(read_probe(*probe, path));
    platform::log::info(platform::log::tags::kAudio, fmt::format("TRM probe: {} channels, layout={}, duration={:.1f}s, file={}",
                                    facts.channels, facts.layout, facts.duration, path));

    platform::log::info(platform::log::tags::kAudio, fmt::format("split_audio_channels per-channel cleanup: {}", kCleanupChain));

    const SplitFiles files{dir};
    std::vector<std::string> channel_paths;
    for (int i = 0; i < facts.channels; ++i) channel_paths.push_back(files.final_file(channel_file_name(i)).string());
    const std::string mix_path = files.final_file("all_mix.mp3").string();

    // Whatever the split wrote goes again when it fails, so that no half-made file is left.
    std::vector<platform::PartialFile> channel_parts;
    for (int i = 0; i < facts.channels; ++i) channel_parts.push_back(platform::PartialFile::at(files.partial_file(channel_file_name(i))));
    const std::vector<std::string> reports = TRY(encode_channels(app, gate, path, files, facts.channels, facts.duration));
    const ChannelLevels levels = TRY(channel_levels_from_reports(reports));
    const std::vector<double> gains = compute_asr_mix_gains_from_analysis(levels.entries);
    MixOutcome mix = TRY(encode_mix(gate, path, files, facts.channels, facts.duration, gains));
    // The reply counts the runs of one pass, one measurement per channel and the remix, whatever
    // processes did the work.
    const int passes = 1 + facts.channels + (mix.remix_ran ? 1 : 0);

    if (source && !source->unchanged()) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels source changed during the split: " + path);
        return fail(fmt::format("{} was replaced or changed while it was being split; nothing was kept", path));
    }
    for (int i = 0; i < facts.channels; ++i) TRY_STATUS(channel_parts[i].publish_over(channel_paths[i]));
    TRY_STATUS(mix.written.publish_over(mix_path));
    // The temporary folder is shared with every user of the machine: the recording stays private.
    if (!transcript_id)
        for (const auto& written : channel_paths) ::chmod(written.c_str(), kPrivateFileMode);
    if (!transcript_id) ::chmod(mix_path.c_str(), kPrivateFileMode);
    leave_no_empty_folder.keep = true;
    if (mix.normalized)
        platform::log::info(platform::log::tags::kAudio, "ASR mix remixed with per-channel gains " + gains_text(gains));

    json suggested = json::object();
    for (std::size_t i = 0; i < gains.size(); ++i) suggested[std::to_string(i)] = gains[i];
    json channels = json::array();
    for (const auto& p : channel_paths) channels.push_back(platform::lossy_utf8(p));
    const auto elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    platform::log::info(platform::log::tags::kAudio, fmt::format("split_audio_channels done out_dir={} channels={} all_mp3={} passes={} duration_ms={}",
                                    dir, facts.channels, mix_path, passes, elapsed_ms));
    json record{{"all", platform::lossy_utf8(mix_path)},
                {"asrMixNormalized", mix.normalized},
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
    return record;
}

bool drop_split_of_missing_transcript(const std::string& transcript_id, const std::string& dir) {
    auto row = store::get_transcript_sync(transcript_id);
    if (!row || *row) return false;
    platform::log::warn(platform::log::tags::kAudio,
                        fmt::format("split_audio_channels transcript {} is gone; removing {}", transcript_id, dir));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    store::remove_transcript_folder_if_empty(transcript_id);
    return true;
}

Result<json> split_audio_channels_impl(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input) {
    json record = TRY(split_recording(app, gate, input));
    const std::optional<std::string> transcript_id = split_transcript_id(input);
    const std::string& path = input.path;
    if (transcript_id && input.skip_persist.value_or(false)) {
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("split_audio_channels skip_persist transcript_id={} file={}", *transcript_id, path));
    } else if (transcript_id) {
        auto manager = app.state<jobs::JobManager>();
        if (auto saved = persist_trm_split_for_transcript(app, *manager, *transcript_id, record); !saved) {
            if (drop_split_of_missing_transcript(*transcript_id, record["dir"].get<std::string>())) return fail(saved.error());
            platform::log::warn(platform::log::tags::kAudio, fmt::format(
                "split_audio_channels persist failed transcript_id={} err={} \u2014 caller may retry persist",
                *transcript_id, saved.error()));
        }
    }

    if (platform::is_golden_run()) {
        for (const char* key : kGoldenDroppedKeys) record.erase(key);
        platform::log::info("[golden] split_audio_channels returning payload keys=" + quoted_keys(record));
    }
    return record;
}
}  // namespace audio
