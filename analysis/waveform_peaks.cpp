/*
 * Computes minimum and maximum arrays, one pair of values per bin, from audio files. A single-file
 * request has its bin count clamped, then goes to decode_peaks, which feeds decoded blocks through
 * a TrackSink into a PeakProcessor and takes the finished bins. The two list functions run the
 * single-channel decode for each path in a bounded batch and gather the results in list order.
 * They treat failure differently: the all-channel object leaves a bad file out, while the stitched
 * result fails as a whole.
 */
#include "analysis/waveform_peaks.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <functional>

#include "analysis/decoder.hpp"
#include "analysis/peak_processor.hpp"
#include "analysis/run_support.hpp"
#include "platform/bounded_batch.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"

namespace analysis {
using platform::json;
using platform::ordered_json;

namespace {
using Clock = SteadyClock;
// These bounds apply to requests only: 50 or -5 becomes 100, and 50000 becomes 20000.
constexpr std::uint32_t kMinBins = 100;
constexpr std::uint32_t kMaxBins = 20000;
constexpr std::uint32_t kMixDefaultBins = 4000;
constexpr std::uint32_t kChannelDefaultBins = 2000;
constexpr std::size_t kParallelChannelFiles = 2;

// The double whose shortest form is the float's shortest form, so the JSON writer prints 0.1 for
// a 32-bit tenth rather than 0.10000000149011612.
json shortest_f32(float v) {
    // JSON has no NaN or infinity, so such a value becomes null before any text is made.
    if (!std::isfinite(v)) return nullptr;
    // The shortest text of a finite float is well under 32 characters, so the conversion cannot
    // run out of room and ec is not consulted.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, end, d);
    return d;
}

// Unlike shortest_f32, this keeps the exact value of the float, so the same peak prints with more
// digits here. The two outputs differ in text and are not interchangeable.
json widened_f32_array(const std::vector<float>& values) {
    json out = json::array();
    for (float v : values) out.push_back(std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr));
    return out;
}

// The peak processor behind the mix's or the channel's begin-of-track step.
class TrackSink : public BlockSink {
public:
    using OnBegin = std::function<Status(const AudioFormat&)>;
    // Only a reference to the processor is kept, so it must outlive the sink; decode_peaks
    // declares it first for that reason.
    TrackSink(PeakProcessor& peaks, OnBegin on_begin) : peaks_(peaks), on_begin_(std::move(on_begin)) {}
    Status begin(const AudioFormat& format) override {
        format_ = format;
        // The callback runs before the processor sees the format, so a refusal such as a channel
        // out of range ends the track with nothing set up for binning.
        TRY_STATUS(on_begin_(format));
        return peaks_.begin(format);
    }
    void feed(const AudioBlock& block) override { peaks_.feed(block); }
    const AudioFormat& format() const { return format_; }

private:
    PeakProcessor& peaks_;
    OnBegin on_begin_;
    AudioFormat format_;
};

struct DecodedPeaks {
    WaveformPeaksDto dto;
    std::int64_t samples = 0;
    std::size_t block = 0;  // samples per bin
    // bin_ms covers only what follows the decode: finishing the bins and filling this record.
    // After a repeated decode both times belong to the second pass.
    long long decode_ms = 0, bin_ms = 0;
};

// Decodes the file into one signal (the mix, or one channel) and bins it. The bins are planned
// for the sample count the container promises; when the decode yields a count that gives other
// bin widths, the file is decoded once more, planned for the count now known.
Result<DecodedPeaks> decode_peaks(const std::string& path, const DecodeTexts& texts, std::optional<int> channel,
                                  std::uint32_t bins, TrackSink::OnBegin on_begin) {
    // Without a count from the container the first plan is made for 0 samples; that alone is no
    // error.
    std::int64_t expected = expected_frames(path, texts).value_or(0);
    // A decoder yields the same count every time: the second pass is planned right.
    for (int pass = 0;; ++pass) {
        // Each pass gets a fresh processor and sink, because bins gathered under the wrong plan
        // cannot be reused. on_begin is copied rather than moved, since a second pass needs it
        // again.
        PeakProcessor peaks(channel, bins, expected);
        TrackSink sink(peaks, on_begin);
        DecodeRun run = TRY(decode_audio_file(path, texts, sink));
        auto bin_start = Clock::now();
        std::optional<PeakBins> binned = peaks.finish();
        // Only the first pass may ask for another, so a file is decoded at most twice; a second
        // mismatch ends in the reset error below.
        if (!binned && pass == 0) {
            platform::log::info(platform::log::tags::kWaveform,
                                fmt::format("peaks of {} planned for {} samples, decoded {}: decoding again", path, expected,
                                            peaks.samples()));
            expected = peaks.samples();
            continue;
        }
        if (!binned) return fail(std::string(texts.reset));
        DecodedPeaks out;
        out.dto.bins = bins;
        // The duration rests on the samples decoded, not on the count the container promised:
        // 480000 samples at 48000 Hz give 10 seconds.
        out.dto.duration = static_cast<double>(peaks.samples()) / static_cast<double>(sink.format().sample_rate);
        out.dto.min = std::move(binned->min);
        out.dto.max = std::move(binned->max);
        out.samples = peaks.samples();
        out.block = binned->block;
        out.decode_ms = run.decoding.count();
        out.bin_ms = ms_since(bin_start);
        return out;
    }
}
}  // namespace

// ordered_json keeps keys as they were inserted, so the order of these assignments is the order of
// the output; plain json would sort them.
ordered_json peaks_dto_json(const WaveformPeaksDto& dto) {
    ordered_json out;
    out["bins"] = dto.bins;
    out["duration"] = dto.duration;
    out["min"] = f32_array_json(dto.min);
    out["max"] = f32_array_json(dto.max);
    return out;
}

json f32_array_json(const std::vector<float>& values) {
    json out = json::array();
    for (float v : values) out.push_back(shortest_f32(v));
    return out;
}

// The clamp is done in 64 bits before narrowing, so a request of 4294967301 ends at hi instead of
// wrapping to 5. `absent` is returned unclamped, and lo must not exceed hi.
std::uint32_t clamp_bins(std::optional<std::int64_t> request, std::uint32_t absent, std::uint32_t lo, std::uint32_t hi) {
    if (!request) return absent;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*request, lo, hi));
}

Result<WaveformPeaksDto> decode_waveform_dto_from_path_sync(const std::string& path,
                                                            std::optional<std::int64_t> requested_bins) {
    auto start = Clock::now();
    const std::uint32_t bins = clamp_bins(requested_bins, kMixDefaultBins, kMinBins, kMaxBins);
    platform::log::info(platform::log::tags::kWaveform, fmt::format("mix_decode begin file={} bins_target={}", path, bins));
    // No channel number selects the mix. If the file is decoded twice this callback runs for both
    // passes, and the second setup_ms includes the whole first pass.
    DecodedPeaks d = TRY(decode_peaks(path, kMixDecodeTexts, std::nullopt, bins, [&](const AudioFormat& f) -> Status {
        platform::log::info(platform::log::tags::kWaveform, fmt::format("mix_decode track ready sample_rate_hz={} channels={} setup_ms={}",
                                        f.sample_rate, f.channels, ms_since(start)));
        return {};
    }));
    platform::log::info(platform::log::tags::kWaveform, fmt::format(
        "mix_decode done file={} samples={} duration_sec={:.2f} bins={} block_size={} decode_ms={} "
        "bin_ms={} total_ms={}",
        path, d.samples, d.dto.duration, bins, d.block, d.decode_ms, d.bin_ms, ms_since(start)));
    // A member of a local is not moved implicitly on return; without std::move both arrays would
    // be copied.
    return std::move(d.dto);
}

Result<WaveformPeaksDto> compute_waveform_peaks_for_channel_sync(const std::string& path, std::int32_t channel_index,
                                                                 std::optional<std::int64_t> requested_bins) {
    auto start = Clock::now();
    const std::uint32_t bins = clamp_bins(requested_bins, kChannelDefaultBins, kMinBins, kMaxBins);
    // Decoding uses the corrected index, while the log lines and the error keep the one requested:
    // -1 reads channel 0 but is still logged as -1.
    const int channel = channel_index > 0 ? channel_index : 0;
    platform::log::info(platform::log::tags::kWaveform, fmt::format("channel_decode begin file={} channel_index={} bins_target={}", path,
                                    channel_index, bins));
    DecodedPeaks d = TRY(decode_peaks(path, kChannelDecodeTexts, channel, bins, [&](const AudioFormat& f) -> Status {
        // A format that reports no channels counts as having one, so channel 0 still passes. For a
        // stereo file index 1 passes and index 2 is refused.
        const int channels = std::max(f.channels, 1);
        if (channel >= channels) return fail(fmt::format("Channel index {} out of range ({} channels)", channel_index, channels));
        platform::log::info(platform::log::tags::kWaveform, fmt::format("channel_decode track sample_rate_hz={} channels={} setup_ms={}",
                                        f.sample_rate, f.channels, ms_since(start)));
        return {};
    }));
    platform::log::info(platform::log::tags::kWaveform, fmt::format(
        "channel_decode done file={} channel_index={} samples={} duration_sec={:.2f} bins={} "
        "block_size={} decode_ms={} bin_ms={} total_ms={}",
        path, channel_index, d.samples, d.dto.duration, bins, d.block, d.decode_ms, d.bin_ms, ms_since(start)));
    WaveformPeaksDto dto = std::move(d.dto);
    platform::log::info(platform::log::tags::kAudio, fmt::format("compute_waveform_peaks_for_channel OK file={} channel={} duration={:.1f} bins={}",
                                    path, channel_index, dto.duration, bins));
    return dto;
}

json decode_all_channel_peaks_parallel(platform::Runtime& runtime, const std::vector<std::string>& paths,
                                      std::int64_t bins_per_file) {
    auto start = Clock::now();
    platform::log::info(platform::log::tags::kWaveform, fmt::format("all_channel_peaks begin paths_len={} bins_per_channel={} max_parallel={}",
                                    paths.size(), bins_per_file, kParallelChannelFiles));
    // A decode that throws is skipped like one that fails (empty here), without stopping the others.
    using Decoded = std::optional<Result<WaveformPeaksDto>>;
    std::vector<std::function<Decoded()>> works;
    for (const auto& path : paths)
        works.push_back([path, bins_per_file]() -> Decoded {
            // Three outcomes come back: an empty optional for an exception, a Result with an error
            // for a failed decode, and a Result with peaks.
            try {
                return compute_waveform_peaks_for_channel_sync(path, 0, bins_per_file);
            } catch (...) {
                return std::nullopt;
            }
        });
    auto decoded = platform::run_bounded_batch(runtime, std::move(works), kParallelChannelFiles);
    json out = json::object();
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        Decoded peaks = decoded[i].get();
        if (!peaks) {
            platform::log::warn(platform::log::tags::kAudio, "channel peak decode thread panicked \u2013 skipping one path");
            continue;
        }
        if (!*peaks) {
            platform::log::warn(platform::log::tags::kAudio, fmt::format("Channel {} peaks failed: {} \u2013 skipping", i, peaks->error()));
            continue;
        }
        const WaveformPeaksDto& dto = **peaks;
        // The key is the position in `paths`, not a running count: if the second of three files
        // fails, the object holds "0" and "2", so the other entries keep their numbers.
        out[std::to_string(i)] = json{{"bins", dto.bins},
                                      {"duration", dto.duration},
                                      {"max", widened_f32_array(dto.max)},
                                      {"min", widened_f32_array(dto.min)}};
    }
    platform::log::info(platform::log::tags::kWaveform, fmt::format("all_channel_peaks done paths_len={} json_keys={} total_ms={}",
                                    paths.size(), out.size(), ms_since(start)));
    return out;
}

Result<WaveformPeaksDto> compute_stitched_mix_chunk_peaks_sync(platform::Runtime& runtime,
                                                               const std::vector<std::string>& chunk_paths,
                                                               std::int32_t channel_index, std::int64_t bins_per_chunk) {
    if (chunk_paths.empty()) return fail("No mix chunk paths");
    auto start = Clock::now();
    platform::log::info(platform::log::tags::kWaveform, fmt::format("stitched_mix_chunks begin chunks={} bins_per_chunk={} channel_index={}",
                                    chunk_paths.size(), bins_per_chunk, channel_index));
    std::vector<std::function<Result<WaveformPeaksDto>()>> works;
    for (const auto& path : chunk_paths)
        works.push_back([path, channel_index, bins_per_chunk] {
            return compute_waveform_peaks_for_channel_sync(path, channel_index, bins_per_chunk);
        });
    // The first failure stops the batch; every chunk before it has been decoded by then.
    auto decoded = platform::run_bounded_batch<Result<WaveformPeaksDto>>(
        runtime, std::move(works), platform::default_batch_bound(), [](const auto& peaks) { return !peaks; });
    std::vector<WaveformPeaksDto> chunks;
    for (auto& outcome : decoded) {
        // A starting value that get() replaces; its empty message never reaches the caller,
        // because an exception returns from the catch.
        Result<WaveformPeaksDto> peaks = fail("");
        try {
            peaks = outcome.get();
        } catch (...) {
            return fail("mix chunk peak decode thread panicked");
        }
        // Outcomes are checked in list order, so the error returned is that of the earliest failed
        // chunk, and no partial join is handed out.
        if (!peaks) return fail(peaks.error());
        chunks.push_back(std::move(*peaks));
    }
    auto join_ms = ms_since(start);
    auto concat_start = Clock::now();
    WaveformPeaksDto joined;
    // Chunks are not weighted by length. With 2000 bins each, a 10-second and a 5-second chunk
    // join to 4000 bins over 15 seconds, and each bin of the second spans half the time of one in
    // the first.
    for (auto& chunk : chunks) {
        joined.min.insert(joined.min.end(), chunk.min.begin(), chunk.min.end());
        joined.max.insert(joined.max.end(), chunk.max.begin(), chunk.max.end());
        joined.duration += chunk.duration;
    }
    // Counted from the joined arrays, since the per-chunk request may have been clamped: two
    // chunks asked for 50 bins give 200, not 100.
    joined.bins = static_cast<std::uint32_t>(joined.min.size());
    if (joined.bins == 0) return fail("No peaks decoded from mix chunks");
    platform::log::info(platform::log::tags::kWaveform, fmt::format(
        "stitched_mix_chunks done chunks={} bins_out={} duration_sec={:.2f} join_decode_ms={} "
        "stitch_concat_ms={} total_ms={}",
        chunk_paths.size(), joined.bins, joined.duration, join_ms, ms_since(concat_start), ms_since(start)));
    return joined;
}
}  // namespace analysis
