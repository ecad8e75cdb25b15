/*
 * Brings audio to mono floats at 16 kHz for speech detection, by two routes. A WAV file in a
 * supported sample format is decoded here, either whole at its own rate for resample_to_16k() or
 * block by block through a SignalSource that resamples as it is read. The other route runs ffmpeg
 * and feeds its output to an EarshotScanner as it arrives. The WAV functions answer an empty
 * optional, not an error, for a file they do not take, so the caller can choose the other route.
 * Each route cuts the signal at the time limit.
 */
#include "analysis/vad_signal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fmt/format.h>
#include <memory>
#include <soxr.h>

#include "platform/json.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace analysis::speech_vad {
namespace {
// Bytes read at a time: whole frames, at least one, whatever the channel count.
constexpr std::size_t kReadBytes = 64 * 1024;

// ⌈seconds × rate⌉, 0 for negative or NaN limits, saturating at `max`.
std::uint64_t frames_within(double seconds, double rate, std::uint64_t max) {
    // A started frame counts: 1.00001 s at 16000 Hz is 16000.16 and gives 16001. The negated test
    // also catches NaN, which fails every comparison. The test against max comes before the cast
    // because converting a double beyond the integer's range is undefined.
    double frames = std::ceil(seconds * rate);
    if (!(frames > 0)) return 0;
    if (frames >= double(max)) return max;
    return std::uint64_t(frames);
}

// Looks at the name alone, in either case: "a.WAV" passes, "a.wav.mp3" does not.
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
    // A whole number of frames, so a full block never ends inside one: six 16-bit channels make
    // 12-byte frames, 5461 of them in 65532 bytes. A frame larger than kReadBytes still gets a
    // block of its own size.
    std::vector<char> block(std::max<std::size_t>(1, kReadBytes / frame_bytes) * frame_bytes);
    std::size_t carried = 0;  // bytes of an incomplete frame left over from the last read
    std::uint64_t appended = 0;
    while (appended < frame_limit) {
        // no byte past the last frame wanted is taken from the reader: the next call reads on from it
        const std::size_t room = std::size_t(std::min<std::uint64_t>(block.size(), (frame_limit - appended) * frame_bytes)) - carried;
        std::size_t got = TRY(reader.read(block.data() + carried, room));
        // room is above 0 here, because carried is always less than one frame and at least one
        // frame is still wanted. So 0 bytes means the end of the data, and an incomplete last
        // frame is dropped.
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
            // The channels are averaged, not summed, so the mix stays within the range of its
            // inputs.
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
    // Dividing by 32767 makes the largest positive sample exactly 1.0; the lowest, -32768, comes
    // out just below -1.0.
    return decode_frames<std::int16_t>(reader, channels, frame_limit, 32767.0f, out);
}

Status decode_wav_i32_samples(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit,
                              std::vector<float>& out) {
    return decode_frames<std::int32_t>(reader, channels, frame_limit, 2147483648.0f, out);
}

namespace {
// Up to `frame_limit` more frames of the reader's data, mixed to one channel; nothing for sample
// formats that are left to ffmpeg.
Result<bool> read_mono_frames(WavReader& reader, std::uint64_t frame_limit, std::vector<float>& out) {
    // False means an integer width not read here, such as 24 bits, and nothing has been consumed.
    // A float width other than 32 is an error instead. True only says that the format was read:
    // out may have gained no frames if the data had ended.
    const WavHeader& h = reader.header();
    if (h.format == WavSampleFormat::Float) {
        if (h.bits != 32) return fail(fmt::format("unsupported WAV float width {} bits", h.bits));
        TRY_STATUS(decode_frames<float>(reader, h.channels, frame_limit, 1.0f, out));
    } else if (h.bits == 16) {
        TRY_STATUS(decode_wav_i16_samples(reader, h.channels, frame_limit, out));
    } else if (h.bits == 32) {
        TRY_STATUS(decode_wav_i32_samples(reader, h.channels, frame_limit, out));
    } else {
        return false;
    }
    return true;
}

// The quality and sample types must match those in resample_to_16k(), or the streamed and the
// one-shot output would differ.
soxr_error_t make_resampler(std::uint32_t rate, soxr_t& out) {
    soxr_error_t err = nullptr;
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    auto io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    out = soxr_create(rate, kSampleRate, 1, &err, &io, &quality, nullptr);
    return err;
}

// A WAV file's signal, mixed to mono and resampled to 16 kHz block by block; the resampler is
// the same as the one-shot conversion's and is flushed at the end, so the output is the same.
class Wav16kSource : public SignalSource {
public:
    // Both limits read reader_ and not the parameter, which has been moved from by then; this
    // works because reader_ is declared before them. Two limits are needed because the input count
    // is rounded up: 0.01 s at 11025 Hz is 111 frames, which resample to about 161 samples, while
    // the output limit is 160.
    Wav16kSource(WavReader reader, double time_limit_sec)
        : reader_(std::move(reader)),
          input_left_(frames_within(time_limit_sec, reader_.header().sample_rate, std::numeric_limits<std::uint32_t>::max())),
          output_left_(frames_within(time_limit_sec, kSampleRate, std::numeric_limits<std::uint64_t>::max())) {}
    ~Wav16kSource() override {
        if (soxr_) soxr_delete(soxr_);
    }

    // Must succeed before the first read(). At 16 kHz it leaves soxr_ null, which read() takes as
    // the sign to copy samples unchanged.
    Status start() {
        const std::uint32_t rate = reader_.header().sample_rate;
        if (rate == kSampleRate) return {};
        if (rate == 0) return fail("resampler: input rate must be positive");
        if (soxr_error_t e = make_resampler(rate, soxr_)) return fail(std::string("resampler: ") + e);
        return {};
    }

    // Gives up to max samples; 0 means the end when max is above 0. The loop goes on while nothing
    // has come out, since the resampler can take in a whole block to fill its filter and return no
    // samples, and a 0 at that point would look like the end.
    Result<std::size_t> read(float* out, std::size_t max) override {
        max = std::size_t(std::min<std::uint64_t>(max, output_left_));
        std::size_t produced = 0;
        while (produced == 0 && max > 0 && !flushed_) {
            if (at_ == input_.size() && !input_ended_) TRY_STATUS(refill());
            if (!soxr_) {
                produced = std::min(max, input_.size() - at_);
                std::copy_n(input_.begin() + std::ptrdiff_t(at_), produced, out);
                at_ += produced;
                flushed_ = input_ended_ && at_ == input_.size();
                continue;
            }
            std::size_t used = 0;
            // A null input tells soxr that no more will come, so it gives out what its filter
            // still holds. That rest may exceed max, so flushed_ is set only once a flushing call
            // returns nothing; until then later reads go on flushing.
            const bool flushing = input_ended_ && at_ == input_.size();
            if (soxr_error_t e = soxr_process(soxr_, flushing ? nullptr : input_.data() + at_, flushing ? 0 : input_.size() - at_,
                                              &used, out, max, &produced))
                return fail(std::string("resampler: ") + e);
            at_ += used;
            flushed_ = flushing && produced == 0;
        }
        output_left_ -= produced;
        total_ += produced;
        // Fails only if samples went in and none came out. A file without samples just ends with
        // 0.
        if (produced == 0 && total_ == 0 && soxr_ && read_any_) return fail("resampling produced no samples");
        return produced;
    }

private:
    // Replaces the used-up block, so it may run only when at_ has reached the end of input_. An
    // empty block marks the end, whether the time limit or the data ran out; a short one does not.
    // The flag from read_mono_frames() is not looked at, because open_wav_16k() has already turned
    // away the formats that give false.
    Status refill() {
        input_.clear();
        at_ = 0;
        std::uint64_t want = std::min<std::uint64_t>(kBlockFrames, input_left_);
        if (want > 0) TRY(read_mono_frames(reader_, want, input_));
        input_left_ -= input_.size();
        read_any_ = read_any_ || !input_.empty();
        input_ended_ = input_.empty();
        return {};
    }

    static constexpr std::uint64_t kBlockFrames = 16384;
    WavReader reader_;
    std::uint64_t input_left_, output_left_;
    soxr_t soxr_ = nullptr;
    std::vector<float> input_;
    std::size_t at_ = 0;
    bool input_ended_ = false, flushed_ = false, read_any_ = false;
    std::uint64_t total_ = 0;
};
}  // namespace

// The samples keep the file's own rate, which is returned with them. Empty for another extension,
// an integer width not read here or a file that yields no samples; a file that cannot be opened,
// or a float width other than 32 bits, is an error.
Result<std::optional<MonoSignal>> decode_wav_mono(const std::string& path, double time_limit_sec) {
    if (!has_wav_extension(path)) return std::nullopt;
    WavReader reader = TRY(WavReader::open(path));
    const WavHeader h = reader.header();
    std::uint64_t limit = frames_within(time_limit_sec, h.sample_rate, std::numeric_limits<std::uint32_t>::max());
    MonoSignal signal{{}, h.sample_rate};
    if (!TRY(read_mono_frames(reader, limit, signal.samples))) return std::nullopt;
    if (signal.samples.empty()) return std::nullopt;
    return signal;
}

Result<std::optional<std::unique_ptr<SignalSource>>> open_wav_16k(const std::string& path, double time_limit_sec) {
    if (!has_wav_extension(path)) return std::nullopt;
    WavReader reader = TRY(WavReader::open(path));
    const WavHeader h = reader.header();
    // The format is settled before a source exists, as a reader of the source could no longer
    // switch to another route. Unlike in decode_wav_mono(), a 64-bit float file gives an empty
    // optional here.
    const bool taken = h.format == WavSampleFormat::Float ? h.bits == 32 : h.bits == 16 || h.bits == 32;
    if (!taken) return std::nullopt;
    auto source = std::make_unique<Wav16kSource>(std::move(reader), time_limit_sec);
    TRY_STATUS(source->start());
    return std::optional<std::unique_ptr<SignalSource>>(std::move(source));
}

Result<std::vector<float>> resample_to_16k(const std::vector<float>& samples, std::uint32_t rate, double time_limit_sec) {
    const std::uint64_t keep = frames_within(time_limit_sec, kSampleRate, std::numeric_limits<std::uint64_t>::max());
    // Without conversion an empty result is returned as it is; after a conversion it is an error.
    if (rate == kSampleRate)
        return std::vector<float>(samples.begin(), samples.begin() + std::ptrdiff_t(std::min<std::uint64_t>(samples.size(), keep)));
    if (rate == 0) return fail("resampler: input rate must be positive");
    // soxr's one-shot conversion flushes its filter, so the output is whole and starts at time 0.
    const double ratio = double(kSampleRate) / rate;
    // Sized for the expected output plus 16 spare samples: 1001 samples at 8000 Hz need 2002 and
    // get 2018. The vector is cut to the real count afterwards.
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

Result<EarshotScan> scan_mono_f32_16k_ffmpeg(jobs::FfmpegGate& gate, const std::string& path, double time_limit_sec) {
    auto command = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-i", path, "-t",
                                         platform::shortest_decimal(time_limit_sec), "-ac", "1", "-ar", "16000", "-f",
                                         "f32le", "-"});
    // Samples are scanned as the bytes arrive; a sample split between two reads waits for its rest.
    // What comes past the span asked for (and a second of slack) is no audio of the file: a
    // decoder that prints it is not believed.
    const std::uint64_t most = frames_within(time_limit_sec + 1, kSampleRate, std::numeric_limits<std::uint64_t>::max());
    EarshotScanner scanner;
    std::string partial;
    std::vector<float> samples;
    std::uint64_t fed = 0;
    bool too_long = false;
    // Ten bytes give two samples and leave two bytes in partial for the next call. The bytes are
    // copied into a float vector because their place in the text buffer need not be aligned for
    // floats. Once too_long is set, further output is ignored and the scanner gets no more.
    auto out = gate.output_streamed(command, [&](std::string_view bytes) {
        if (too_long) return;
        partial.append(bytes);
        samples.resize(partial.size() / 4);
        std::memcpy(samples.data(), partial.data(), samples.size() * 4);
        partial.erase(0, samples.size() * 4);
        fed += samples.size();
        too_long = fed > most;
        if (!too_long) scanner.feed(samples.data(), samples.size());
    });
    // The scan is used only after every check has passed, since the scanner has been fed before
    // ffmpeg's exit status is known. A failed exit is reported first, because a broken run can
    // also leave a split sample or no audio, and its own message says more.
    if (!out) return fail("ffmpeg decode for VAD failed: " + out.error());
    if (!out->status.success()) return fail("ffmpeg decode for VAD failed: " + jobs::child_failure_text(command, *out));
    if (too_long) return fail(fmt::format("ffmpeg decode for VAD gave more than the {} s asked for", platform::shortest_decimal(time_limit_sec)));
    if (!partial.empty()) return fail("ffmpeg f32le output not sample-aligned");
    if (fed == 0) return fail("ffmpeg decode for VAD gave no audio: " + jobs::child_failure_text(command, *out));
    return scanner.finish();
}
}  // namespace analysis::speech_vad
