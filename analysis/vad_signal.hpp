#pragma once
// The signal speech detection works on: mono, 16 000 samples per second, single precision. WAV
// files of 16- or 32-bit integer or 32-bit float samples are read here and resampled; every other
// file is decoded by ffmpeg straight into that form.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/speech_vad.hpp"
#include "analysis/wav_reader.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "platform/result.hpp"

namespace analysis::speech_vad {
inline constexpr std::uint32_t kSampleRate = 16000;

struct MonoSignal {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
};

// The first ⌈limit × rate⌉ frames of a ".wav" file (extension in any letter case), channels
// averaged. Nothing (a refusal) for other names, integer widths other than 16 and 32 bits and a
// file without one complete frame: those are for ffmpeg. Errors for unreadable files, broken
// headers, float samples of another width than 32 bits and read errors.
Result<std::optional<MonoSignal>> decode_wav_mono(const std::string& path, double time_limit_sec);

// The 16 kHz signal of the same files decode_wav_mono takes, read block by block and resampled on
// the way, ⌈limit × 16000⌉ samples at most; nothing for the files it refuses.
Result<std::optional<std::unique_ptr<SignalSource>>> open_wav_16k(const std::string& path, double time_limit_sec);

// Frames of 16-bit (value / 32767) or 32-bit (value / 2^31) integer samples, each frame's channels
// averaged, appended to `out` until `frame_limit` frames are there or the data ends.
Status decode_wav_i16_samples(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit,
                              std::vector<float>& out);
Status decode_wav_i32_samples(WavReader& reader, std::uint16_t channels, std::uint64_t frame_limit,
                              std::vector<float>& out);

// The samples at 16 kHz, band-limited below 8 kHz and time-aligned, cut to ⌈limit × 16000⌉.
// Errors: the resampler's complaint for a rate it cannot take, "resampling produced no samples".
Result<std::vector<float>> resample_to_16k(const std::vector<float>& samples, std::uint32_t rate, double time_limit_sec);

// The scan of ffmpeg's 16 kHz mono f32le decode of the first `limit` seconds, under the gate, read
// as it comes. "ffmpeg decode for VAD failed: {}", "ffmpeg f32le output not sample-aligned".
Result<EarshotScan> scan_mono_f32_16k_ffmpeg(jobs::FfmpegGate& gate, const std::string& path, double time_limit_sec);
}  // namespace analysis::speech_vad
