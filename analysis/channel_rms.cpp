/*
 * Measures a recording's loudness as a curve of RMS values over equal time bins. The usual path
 * sizes a window from duration and bin count, runs ffmpeg with a filter that reports one level per
 * window, parses those reports from stderr and fits them to the bins. If that run fails, the file
 * is decoded in-process and its blocks are fed to an RmsProcessor; a run that yields no windows
 * becomes a curve of zeros instead. Both paths clamp the requested bin count the same way.
 */
#include "analysis/channel_rms.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <fmt/format.h>

#include "analysis/decoder.hpp"
#include "analysis/rms_processor.hpp"
#include "analysis/run_support.hpp"
#include "analysis/stitched_rms.hpp"
#include "jobs/ffmpeg_parsers.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"

namespace analysis {
namespace {
using Clock = SteadyClock;
constexpr double kMinWindowSec = 0.25;
constexpr std::size_t kStderrShown = 800;

// The per-channel texts, with the level measurement's own refusal of AVI.
constexpr DecodeTexts kRmsDecodeTexts = [] {
    DecodeTexts texts = kChannelDecodeTexts;
    // Only the in-process decode refuses AVI with this text; probe_audio_format opens the file
    // without that check, so ffmpeg still gets to try an AVI.
    texts.avi = "AVI not supported for channel RMS";
    return texts;
}();

// The first `n` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
    std::size_t chars = 0, at = 0;
    for (; at < text.size(); ++at) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls on the lead byte of
        // character n + 1 and never splits a character: "éa" with n = 1 stops at byte 2 and keeps
        // both bytes of "é".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (chars++ == n) break;
    }
    return text.substr(0, at);
}
}  // namespace

platform::ordered_json rms_dto_json(const ChannelRmsDto& dto) {
    platform::ordered_json out;
    out["bins"] = dto.bins;
    out["duration"] = dto.duration;
    out["rms"] = dto.rms;
    return out;
}

std::uint32_t clamp_rms_bins(std::int64_t requested) {
    // Clamping happens in 64 bits before the cast, so a negative request becomes 50 instead of
    // wrapping to a huge count; 200000 becomes 172800.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(requested, kMinRmsBins, kMaxRmsBins));
}

std::string astats_rms_filter(double window_sec, int sample_rate) {
    // astats with reset=1 reports once per frame it receives, whatever its own window option says;
    // cutting the stream into frames of one window each makes every report one window's level.
    const auto samples = std::max<long long>(1, static_cast<long long>(std::floor(window_sec * sample_rate)));
    // 0.25 s at 44100 Hz gives n=11025. p=0 leaves the last, shorter frame unpadded, so added
    // silence does not lower its level.
    return fmt::format("asetnsamples=n={}:p=0,astats=metadata=1:reset=1,ametadata=print", samples);
}

Result<std::pair<double, std::vector<double>>> compute_rms_bins_astats(jobs::FfmpegGate& gate, const std::string& path,
                                                                       std::int64_t requested_bins,
                                                                       std::optional<double> duration_hint) {
    const std::uint32_t bins = clamp_rms_bins(requested_bins);
    // A hint that is missing, zero or negative is ignored and the file is measured instead.
    const double duration = duration_hint && *duration_hint > 0 ? *duration_hint : TRY(jobs::measured_audio_duration_sec(gate, path));
    // 3600 s over 200 bins gives 18 s windows; 10 s over 50 bins would give 0.2 s, so the floor
    // makes it 0.25 s and only about 40 windows come back.
    const double window = std::max(duration / bins, kMinWindowSec);
    const AudioFormat format = TRY(probe_audio_format(path, kRmsDecodeTexts));
    // ametadata prints its values through ffmpeg's log at info level, so a quieter loglevel would
    // leave nothing to parse.
    auto run = TRY(gate.output(jobs::ffmpeg_command({"-hide_banner", "-nostats", "-loglevel", "info", "-i", path, "-af",
                                                     astats_rms_filter(window, format.sample_rate), "-f", "null", "-"})));
    const std::string log = platform::lossy_utf8(run.stderr_bytes);
    if (!run.status.success())
        return fail(fmt::format("ffmpeg astats RMS failed (code={}): {}", platform::exit_code_text(run.status),
                                first_chars(log, kStderrShown)));
    std::vector<double> series = jobs::parse_astats_rms_series(log);
    // channel_rms_astats_or_decode recognises this case by the words "no RMS windows"; change both
    // places together.
    if (series.empty()) return fail("astats produced no RMS windows");
    // Under the window floor (files shorter than bins × 0.25 s) there are fewer windows than bins:
    // spread them over the bins, or the curve would describe the recording in its first bins and
    // read as silence after them, while every reader maps bins evenly over the duration.
    if (window > duration / bins) return std::pair{duration, fit_rms_series_to_bins(series, bins)};
    return std::pair{duration, jobs::normalize_rms_series_to_bins(std::move(series), bins)};
}

Result<ChannelRmsDto> compute_channel_rms_bins_decode_sync(const std::string& path, std::int64_t requested_bins) {
    auto start = Clock::now();
    const std::uint32_t bins = clamp_rms_bins(requested_bins);
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_channel_rms_bins begin file={} bins_target={}", path, bins));
    RmsProcessor levels(bins);
    DecodeRun run = TRY(decode_audio_file(path, kRmsDecodeTexts, levels));
    ChannelRmsDto dto;
    dto.rms = levels.finish();
    // Taken from the finished curve, not from the request, so bins always matches the length of
    // rms.
    dto.bins = static_cast<std::uint32_t>(dto.rms.size());
    // Counts the frames actually decoded; decode_audio_file has already failed if there were none.
    dto.duration = static_cast<double>(levels.frames()) / levels.sample_rate();
    // decode_ms covers the packet loop alone, total_ms also opening the file and finishing the
    // curve.
    platform::log::info(platform::log::tags::kAudio, fmt::format(
        "compute_channel_rms_bins OK file={} duration={:.1f}s bins={} decode_ms={} total_ms={} streamed={}", path,
        dto.duration, dto.bins, run.decoding.count(), ms_since(start), levels.streamed()));
    return dto;
}

Result<ChannelRmsDto> channel_rms_astats_or_decode(jobs::FfmpegGate& gate, const std::string& path,
                                                   std::int64_t requested_bins, std::optional<double> duration_hint) {
    const std::uint32_t bins = clamp_rms_bins(requested_bins);
    auto measured = compute_rms_bins_astats(gate, path, requested_bins, duration_hint);
    // Braced initialisers are evaluated left to right, so the size is read before the vector is
    // moved out.
    if (measured) return ChannelRmsDto{static_cast<std::uint32_t>(measured->second.size()), measured->first, std::move(measured->second)};
    // Must be tested before the fallback below, which would otherwise decode the whole file.
    if (measured.error().find("no RMS windows") != std::string::npos) {
        const double duration = duration_hint.value_or(0.0);
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("near-silent RMS fast path file={} duration={:.1f}s bins={}", path, duration, bins));
        return ChannelRmsDto{bins, duration, std::vector<double>(bins, 0.0)};
    }
    platform::log::warn(platform::log::tags::kAudio, fmt::format("ffmpeg RMS measurement failed for {}: {} \u2013 decoding in-process instead",
                                    path, measured.error()));
    return guard_lost_task("channel rms blocking task panicked: {}",
                           [&] { return compute_channel_rms_bins_decode_sync(path, requested_bins); });
}
}  // namespace analysis
