#include "analysis/vad_signal.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fmt/format.h>
#include <soxr.h>

#include "platform/json.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace analysis::speech_vad {
namespace {
constexpr std::size_t kReadFrames = 4096;

// ⌈seconds × rate⌉, 0 for negative or NaN limits, saturating at `max`.
std::uint64_t frames_within(double seconds, double rate, std::uint64_t max) {
    double frames = std::ceil(seconds * rate);
    if (!(frames > 0)) return 0;
    if (frames >= double(max)) return max;
    return std::uint64_t(frames);
}

bool has_wav_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    return platform::is_valid_utf8(ext) && platform::ascii_lower(ext) == ".wav";
}

// Complete frames of `Sample` (read little-endian), each sample divided by `divisor`, mixed to one
// channel in single precision.
template <typename Sample>
Status decode_frames(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit, float divisor,
                     std::vector<float>& out) {
    const std::size_t frame_bytes = std::size_t(channels) * sizeof(Sample);
    std::vector<char> block(kReadFrames * frame_bytes);
    std::size_t carried = 0;  // bytes of an incomplete frame left over from the last read
    std::uint64_t appended = 0;
    while (appended < frame_limit) {
        std::size_t got = TRY(reader.read(block.data() + carried, block.size() - carried));
        if (got == 0) break;
        std::size_t have = carried + got, frames = have / frame_bytes;
        for (std::size_t f = 0; f < frames && appended < frame_limit; ++f, ++appended) {
            float sum = 0;
            for (std::uint16_t c = 0; c < channels; ++c) {
                Sample s;
                std::memcpy(&s, block.data() + f * frame_bytes + c * sizeof(Sample), sizeof(Sample));
                if constexpr (std::is_same_v<Sample, float>) sum += s;
                else sum += float(s) / divisor;
            }
            out.push_back(sum / float(channels));
        }
        carried = have - frames * frame_bytes;
        std::memmove(block.data(), block.data() + frames * frame_bytes, carried);
    }
    return {};
}
static_assert(std::endian::native == std::endian::little, "WAV samples are read in the machine's byte order");
}  // namespace

Status decode_wav_i16_samples(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit,
                              std::vector<float>& out) {
    return decode_frames<std::int16_t>(reader, channels, frame_limit, 32767.0f, out);
}

Status decode_wav_i32_samples(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit,
                              std::vector<float>& out) {
    return decode_frames<std::int32_t>(reader, channels, frame_limit, 2147483648.0f, out);
}

Result<std::optional<MonoSignal>> decode_wav_mono(const std::string& path, double time_limit_sec) {
    if (!has_wav_extension(path)) return std::nullopt;
    WavReader reader = TRY(WavReader::open(path));
    const WavHeader h = reader.header();
    std::uint64_t limit = frames_within(time_limit_sec, h.sample_rate, std::numeric_limits<std::uint32_t>::max());
    MonoSignal signal{{}, h.sample_rate};
    if (h.format == WavSampleFormat::Float) {
        if (h.bits != 32) return fail(fmt::format("unsupported WAV float width {} bits", h.bits));
        TRY_STATUS(decode_frames<float>(reader, h.channels, limit, 1.0f, signal.samples));
    } else if (h.bits == 16) {
        TRY_STATUS(decode_wav_i16_samples(reader, h.channels, limit, signal.samples));
    } else if (h.bits == 32) {
        TRY_STATUS(decode_wav_i32_samples(reader, h.channels, limit, signal.samples));
    } else {
        return std::nullopt;
    }
    if (signal.samples.empty()) return std::nullopt;
    return signal;
}

Result<std::vector<float>> resample_to_16k(const std::vector<float>& samples, std::uint32_t rate, double time_limit_sec) {
    const std::uint64_t keep = frames_within(time_limit_sec, kSampleRate, std::numeric_limits<std::uint64_t>::max());
    if (rate == kSampleRate)
        return std::vector<float>(samples.begin(), samples.begin() + std::ptrdiff_t(std::min<std::uint64_t>(samples.size(), keep)));
    if (rate == 0) return fail("resampler: input rate must be positive");
    // soxr's one-shot conversion flushes its filter, so the output is whole and starts at time 0.
    const double ratio = double(kSampleRate) / rate;
    std::vector<float> out(std::size_t(std::ceil(samples.size() * ratio)) + 16);
    std::size_t done = 0;
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    auto io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    if (soxr_error_t e = soxr_oneshot(rate, kSampleRate, 1, samples.data(), samples.size(), nullptr, out.data(),
                                      out.size(), &done, &io, &quality, nullptr))
        return fail(std::string("resampler: ") + e);
    out.resize(std::size_t(std::min<std::uint64_t>(done, keep)));
    if (out.empty()) return fail("resampling produced no samples");
    return out;
}

Result<std::vector<float>> f32le_samples(const std::string& bytes) {
    if (bytes.size() % 4 != 0) return fail("ffmpeg f32le output not sample-aligned");
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

Result<std::vector<float>> decode_mono_f32_16k_ffmpeg(jobs::FfmpegGate& gate, const std::string& path,
                                                      double time_limit_sec) {
    auto command = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-i", path, "-t",
                                         platform::shortest_decimal(time_limit_sec), "-ac", "1", "-ar", "16000", "-f",
                                         "f32le", "-"});
    auto out = gate.output(command);
    if (!out) return fail("ffmpeg decode for VAD failed: " + out.error());
    if (!out->status.success()) return fail("ffmpeg decode for VAD failed: " + platform::lossy_utf8(out->stderr_bytes));
    return f32le_samples(out->stdout_bytes);
}
}  // namespace analysis::speech_vad
