#pragma once
// In-process decoding with the FFmpeg libraries, for every analysis that reads samples itself
// (waveform peaks, the level fallback, speech activity). The decoder reads a file once, from the
// first packet to the last, and pushes each decoded block into a sink as planar 32-bit floats with
// full scale at ±1.0 (float sources are not clipped). It holds one block at a time, so memory does
// not grow with the length of the recording; what a sink keeps is the sink's affair.
//
// Every sample the codec produces reaches the sink: encoder delay and padding are not trimmed and
// edit lists are ignored, so the frame count is the decoder's own, not the container's idea of the
// playable length. A packet the decoder rejects fails the whole read; nothing is skipped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace analysis {
struct AudioFormat {
    int sample_rate = 0;
    int channels = 1;                             // at least 1
    std::optional<std::int64_t> declared_frames;  // the container's frame count, when it states one
};

// One decoded block: `channels` planes of `frames` samples each, valid only during feed().
struct AudioBlock {
    const float* const* planes = nullptr;
    int channels = 0;
    std::size_t frames = 0;
};

// What a processor offers the decoder. begin() runs once, after the track is chosen and before any
// packet is read; an error there ends the read with that text.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual Status begin(const AudioFormat& format) = 0;
    virtual void feed(const AudioBlock& block) = 0;
};

// The failure texts of one kind of caller. "{}" receives the system's or the library's message.
struct DecodeTexts {
    std::string_view avi;          // the file is a RIFF/AVI container
    std::string_view open;         // "{}": the file cannot be opened
    std::string_view probe;        // "{}": the container is not recognised
    std::string_view no_track;     // no stream with a known sample rate
    std::string_view no_channels;  // the stream's channel count is unknown
    std::string_view decoder;      // "{}": no decoder, or it cannot be opened
    std::string_view reset;        // the stream changed its sample rate or channels mid-way
    std::string_view read;         // "{}": reading a packet failed
    std::string_view decode;       // "{}": the decoder rejected a packet
    std::string_view empty;        // not one frame was decoded
};

// The texts of the mix peaks, and those of the per-channel peaks.
inline constexpr DecodeTexts kMixDecodeTexts{
    "AVI video files are not supported for waveform. Use WAV, MP3, M4A, or TRM, or extract audio first.",
    "Failed to open audio: {}",
    "Failed to probe format: {}",
    "No audio track with sample rate",
    "Unknown channels",
    "Failed to create decoder: {}",
    "Decoder reset required",
    "Error reading packet: {}",
    "Decode error: {}",
    "No audio samples decoded",
};

inline constexpr DecodeTexts kChannelDecodeTexts{
    "AVI not supported for per-channel waveform",
    "Failed to open: {}",
    "Probe failed: {}",
    "No audio track",
    "No channels",
    "Decoder: {}",
    "Decoder reset",
    "Read error: {}",
    "Decode: {}",
    "No samples",
};


struct DecodeRun {
    std::int64_t frames = 0;                // frames fed to the sink (more than 0)
    std::chrono::milliseconds setup{0};     // opening, probing and choosing the track
    std::chrono::milliseconds decoding{0};  // the packet loop
};

// Decodes the first stream with a known sample rate into `sink`.
Result<DecodeRun> decode_audio_file(const std::string& path, const DecodeTexts& texts, BlockSink& sink);

// The format of that stream, without decoding a packet. AVI containers are not refused here: the
// format of their audio is as good as any.
Result<AudioFormat> probe_audio_format(const std::string& path, const DecodeTexts& texts);

// The number of frames a decode of the file is expected to yield, without decoding: the sum of
// its packets' durations; nothing when a packet does not state one.
// An expectation only: a decoder may yield other counts (a caller that relies on it checks).
std::optional<std::int64_t> expected_frames(const std::string& path, const DecodeTexts& texts);

// True when the first 12 bytes say RIFF ... "AVI ". A file that cannot be read, or is shorter,
// is no AVI here (opening it reports the problem).
bool is_riff_avi(const std::string& path);
}  // namespace analysis
