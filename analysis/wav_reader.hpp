#pragma once
// A reader of RIFF/WAVE files with the plain or the extensible format header: it reports the
// sample format, bit width, channel count and rate, and hands out the data chunk's bytes. It does
// no conversion; the callers decide which formats they take.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>
#include <string>

#include "platform/result.hpp"

namespace analysis {
enum class WavSampleFormat { Integer, Float };

struct WavHeader {
    WavSampleFormat format = WavSampleFormat::Integer;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint64_t data_bytes = 0;
    std::size_t frame_bytes() const { return std::size_t(channels) * (bits / 8); }
};

class WavReader {
public:
    // Opens the file and reads everything up to the start of the data chunk. Errors name what is
    // wrong: "cannot open WAV file: {os text}", "not a RIFF/WAVE file", "WAV file has no fmt chunk",
    // "WAV file has no data chunk", "unsupported WAV format tag {n}", "WAV header is invalid".
    static Result<WavReader> open(const std::string& path);

    const WavHeader& header() const { return header_; }
    // Up to `max_bytes` more bytes of the data chunk into `out`; 0 at its end. "WAV read error".
    Result<std::size_t> read(char* out, std::size_t max_bytes);

private:
    WavReader() = default;
    std::ifstream in_;
    WavHeader header_;
    std::uint64_t remaining_ = 0;
};
}  // namespace analysis
