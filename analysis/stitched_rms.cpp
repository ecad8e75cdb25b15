/*
 * Builds one loudness curve per channel from audio files cut into pieces, and turns the curves
 * into JSON for a reply or for storage. Control runs from the all-channel function through the
 * single-channel one, which probes the pieces for their lengths, measures them in order and
 * resamples the joined values to the wanted bin count. Errors travel back through TRY, so one
 * channel that fails both its pieces and its whole file ends the entire call. The resampling
 * function also stands alone and serves the speech-band curves.
 */
#include "analysis/stitched_rms.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

#include "analysis/run_support.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "store/transcript_updates.hpp"

namespace analysis {
namespace {
using Clock = SteadyClock;
constexpr std::int64_t kDefaultBins = 200;

struct Chunk {
    std::string path;
    double duration = 0;  // 0 when its probe failed
};

// The chunks measured in order, each fitted to its share of the bins, so that every chunk spans
// the part of the curve its duration asks for even when the measurement gave it more values.
Result<std::vector<double>> measure_chunks(jobs::FfmpegGate& gate, const std::vector<Chunk>& chunks, std::uint32_t bins,
                                           double total) {
    // Values are only ever appended here, so the order of the measure calls is the order of the
    // curve in time.
    std::vector<double> joined;
    auto measure = [&](std::size_t k) -> Status {
        const double d = std::max(chunks[k].duration, 0.0);
        // With 200 bins and a total of 100 s, a 30 s chunk gets 60 bins. The lower limit of 1
        // keeps a very short chunk, or one whose probe failed, present in the curve. Rounding and
        // that limit mean the shares need not add up to `bins`: three equal chunks get 67 each,
        // 201 in all.
        const auto share = static_cast<std::uint32_t>(std::clamp<double>(std::round(d * bins / total), 1, bins));
        std::optional<double> hint;
        // An unknown length is passed on as no hint rather than as a duration of 0.
        if (d > 0) hint = d;
        ChannelRmsDto curve = TRY(channel_rms_astats_or_decode(gate, chunks[k].path, share, hint));
        auto fitted = fit_rms_series_to_bins(curve.rms, share);
        joined.insert(joined.end(), fitted.begin(), fitted.end());
        return {};
    };
    const std::size_t n = chunks.size();
    // The pairs shape only the log lines; the two measurements of a pair still run one after the
    // other, and the first failure returns before the next chunk is touched.
    for (std::size_t k = 0; k < n; k += 2) {
        if (k + 1 < n) {
            platform::log::info(platform::log::tags::kAudio, fmt::format("stitched RMS chunks {}/{} and {}/{}", k + 1, n, k + 2, n));
            TRY_STATUS(measure(k));
            TRY_STATUS(measure(k + 1));
        } else {
            platform::log::info(platform::log::tags::kAudio, fmt::format("stitched RMS chunk {}/{}", k + 1, n));
            TRY_STATUS(measure(k));
        }
    }
    return joined;
}

Result<ChannelRmsDto> stitched_from_chunks(jobs::FfmpegGate& gate, const std::vector<std::string>& chunk_paths,
                                           std::uint32_t bins, std::optional<double> total_duration) {
    auto start = Clock::now();
    std::vector<Chunk> chunks;
    double sum = 0;
    for (const auto& path : chunk_paths) {
        // A failed probe does not end the run: the chunk counts as 0 s in the sum and is still
        // measured.
        double d = jobs::measured_audio_duration_sec(gate, path).value_or(0.0);
        chunks.push_back({path, d});
        sum += d;
    }
    // A positive duration from the caller wins over the probed sum, and the chunks' shares are
    // then taken relative to it.
    const double total = total_duration && *total_duration > 0 ? *total_duration : sum;
    // Written as a negated comparison so that NaN is refused along with zero; the shares are
    // divided by this value.
    if (!(total > 0)) return fail("Could not determine total duration for stitched channel RMS");
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_stitched_channel_rms_bins begin chunks={} duration={:.1f}s bins={}",
                                    chunks.size(), total, bins));
    std::vector<double> joined = TRY(measure_chunks(gate, chunks, bins, total));
    // The second fit brings the joined shares, whose count may be a little off, to exactly `bins`
    // values.
    ChannelRmsDto dto{bins, total, fit_rms_series_to_bins(joined, bins)};
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_stitched_channel_rms_bins OK chunks={} duration={:.1f}s bins={} total_ms={}",
                                    chunks.size(), total, bins, ms_since(start)));
    return dto;
}
}  // namespace

// Averages squares, not the values themselves, so that energy is kept when bins are merged. Three
// values into two bins give a step of 1.5: the first output is sqrt((s0² + 0.5·s1²) / 1.5). Two
// values into four bins give a step of 0.5, and each value appears twice. An empty series gives
// zeros.
std::vector<double> fit_rms_series_to_bins(const std::vector<double>& series, std::size_t bins) {
    const std::size_t n = series.size();
    if (n == bins) return series;
    std::vector<double> out(bins, 0.0);
    if (n == 0) return out;
    const double step = static_cast<double>(n) / static_cast<double>(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        const double a = j * step, b = (j + 1) * step;
        double energy = 0;
        // Starts at the value containing the bin's left edge; the check against n guards the last
        // bin, whose right edge may round past the end.
        for (auto k = static_cast<std::size_t>(a); k < n && static_cast<double>(k) < b; ++k) {
            const double overlap = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
            if (overlap > 0) energy += series[k] * series[k] * overlap;
        }
        out[j] = std::sqrt(energy / step);
    }
    return out;
}

Result<ChannelRmsDto> stitched_channel_rms_bins_impl(jobs::FfmpegGate& gate, const std::vector<std::string>& chunk_paths,
                                                     std::optional<std::int64_t> requested_bins,
                                                     std::optional<double> total_duration,
                                                     const std::optional<std::string>& fallback_path) {
    const std::int64_t requested = requested_bins.value_or(kDefaultBins);
    // Fails without trying the fallback, so a caller with no chunks has to measure the whole file
    // itself, as the all-channel function does.
    if (chunk_paths.empty()) return fail("No chunk paths for stitched channel RMS");
    auto stitched = stitched_from_chunks(gate, chunk_paths, clamp_rms_bins(requested), total_duration);
    // Without a usable fallback the stitching error is returned as it is; otherwise it survives
    // only in the warning below.
    if (stitched || !fallback_path || fallback_path->empty()) return stitched;
    platform::log::warn(platform::log::tags::kAudio, fmt::format("compute_stitched_channel_rms_bins failed: {} \u2014 full-file fallback {}",
                                    stitched.error(), *fallback_path));
    return channel_rms_astats_or_decode(gate, *fallback_path, requested, total_duration);
}

platform::ordered_json all_channel_rms_json(const AllChannelRms& reply) {
    platform::ordered_json out;
    out["persisted"] = reply.persisted;
    out["channelCount"] = reply.channel_count;
    out["durationSec"] = reply.duration_sec;
    if (!reply.persisted) {
        out["channels"] = platform::ordered_json::array();
        for (const auto& c : reply.channels) out["channels"].push_back(rms_dto_json(c));
    }
    return out;
}

// `ch` is the position in the vector, so the curves must come in channel order with none left out.
std::string channel_volume_data_json(const std::vector<ChannelRmsDto>& curves) {
    platform::ordered_json out = platform::ordered_json::array();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        platform::ordered_json entry;
        entry["ch"] = i;
        entry["rms"] = curves[i].rms;
        out.push_back(std::move(entry));
    }
    return platform::dump_json(out);
}

Result<AllChannelRms> compute_all_stitched_channel_rms_bins_impl(
    jobs::FfmpegGate& gate, const std::vector<std::vector<std::string>>& channel_chunk_paths,
    const std::vector<std::string>& channel_fallback_paths, std::optional<std::int64_t> requested_bins,
    std::optional<double> total_duration, const std::optional<std::string>& transcript_id) {
    // The longer list sets the channel count, so a channel may have chunks, a fallback or both.
    const std::size_t n = std::max(channel_chunk_paths.size(), channel_fallback_paths.size());
    if (n == 0) return fail("No channels for stitched RMS");
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_all_stitched_channel_rms_bins begin channels={}", n));
    auto start = Clock::now();
    AllChannelRms reply;
    reply.channel_count = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::string> chunks;
        if (i < channel_chunk_paths.size())
            for (const auto& p : channel_chunk_paths[i])
                if (!p.empty()) chunks.push_back(p);
        std::optional<std::string> fallback;
        if (i < channel_fallback_paths.size()) fallback = channel_fallback_paths[i];
        platform::log::info(platform::log::tags::kAudio, fmt::format("compute_all_stitched_channel_rms_bins channel {}/{}", i + 1, n));
        if (!chunks.empty())
            reply.channels.push_back(TRY(stitched_channel_rms_bins_impl(gate, chunks, requested_bins, total_duration, fallback)));
        else if (fallback)
            reply.channels.push_back(
                TRY(channel_rms_astats_or_decode(gate, *fallback, requested_bins.value_or(kDefaultBins), total_duration)));
        else return fail(fmt::format("channel {}: no chunk or fallback paths", i));
    }
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_all_stitched_channel_rms_bins OK channels={} total_ms={}", n, ms_since(start)));
    // The first channel exists here, since every pass of the loop either adds a curve or returns.
    reply.duration_sec = total_duration && *total_duration > 0 ? *total_duration : reply.channels.front().duration;
    // A blank id counts as none, and the curves then go back in the reply.
    if (transcript_id && !platform::trim_white_space(*transcript_id).empty()) {
        TRY_STATUS(store::update_transcript_channel_volume_data(*transcript_id, channel_volume_data_json(reply.channels)));
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("compute_all_stitched_channel_rms_bins persisted transcript={} channels={}", *transcript_id, n));
        // Set only after the store has succeeded, because the JSON reply drops the curves once
        // this is true.
        reply.persisted = true;
    }
    return reply;
}
}  // namespace analysis
