#include "analysis/wav_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace analysis {
namespace {
constexpr std::uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
// The extensible header is 40 bytes; a larger fmt chunk is not a real one, and its size alone must
// not decide how much is allocated.
constexpr std::uint32_t kMaxFmtBytes = 1024;
// Far above any recorder's track count, and low enough that a frame of them stays small.
constexpr std::uint16_t kMaxChannels = 1024;

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool read_exact(std::ifstream& in, void* out, std::size_t n) {
    in.read(static_cast<char*>(out), std::streamsize(n));
    return std::size_t(in.gcount()) == n;
}

Result<WavHeader> parse_fmt(const std::vector<unsigned char>& body) {
    if (body.size() < 16) return fail("WAV header is invalid");
    WavHeader h;
    std::uint16_t tag = le16(&body[0]);
    h.channels = le16(&body[2]);
    h.sample_rate = le32(&body[4]);
    h.bits = le16(&body[14]);
    if (tag == kTagExtensible) {
        if (body.size() < 26) return fail("WAV header is invalid");
        tag = le16(&body[24]);  // the first two bytes of the sub-format GUID
    }
    if (tag == kTagPcm) h.format = WavSampleFormat::Integer;
    else if (tag == kTagFloat) h.format = WavSampleFormat::Float;
    else return fail(fmt::format("unsupported WAV format tag {}", tag));
    if (h.channels == 0 || h.channels > kMaxChannels || h.bits == 0 || h.bits % 8 != 0)
        return fail("WAV header is invalid");
    return h;
}

// The data chunk's length, the stream standing at its first byte. A 32-bit size of 0xFFFFFFFF is
// RF64's (the ds64 chunk's size holds), or a writer's that could not tell; and a recording past
// 4 GiB written as plain RIFF carries its size modulo 2^32. In both the data runs to the end of
// the file.
std::uint64_t data_chunk_bytes(std::ifstream& in, std::uint32_t size, std::optional<std::uint64_t> ds64) {
    if (size == 0xFFFFFFFFu && ds64) return *ds64;
    const auto at = in.tellg();
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(at);
    if (at < 0 || end < at) return size;
    const std::uint64_t left = std::uint64_t(end - at);
    if (size == 0xFFFFFFFFu || left >= std::uint64_t(size) + (std::uint64_t(1) << 32)) return left;
    return size;
}
}  // namespace

Result<WavReader> WavReader::open(const std::string& path) {
    WavReader r;
    r.in_.open(path, std::ios::binary);
    if (!r.in_) return fail("cannot open WAV file: " + platform::os_error_text(errno));
    std::array<unsigned char, 12> riff{};
    // RF64 (and BW64) is the RIFF/WAVE layout for recordings past 4 GiB: its 32-bit sizes read
    // 0xFFFFFFFF and the real ones stand in a "ds64" chunk before the others.
    if (!read_exact(r.in_, riff.data(), riff.size()) ||
        (std::memcmp(riff.data(), "RIFF", 4) != 0 && std::memcmp(riff.data(), "RF64", 4) != 0 &&
         std::memcmp(riff.data(), "BW64", 4) != 0) ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    std::optional<WavHeader> header;
    std::optional<std::uint64_t> ds64_data_bytes;
    for (;;) {
        std::array<unsigned char, 8> chunk{};
        if (!read_exact(r.in_, chunk.data(), chunk.size()))
            return fail(header ? "WAV file has no data chunk" : "WAV file has no fmt chunk");
        std::uint32_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            if (size > kMaxFmtBytes) return fail("WAV header is invalid");
            std::vector<unsigned char> body(size);
            if (!read_exact(r.in_, body.data(), size)) return fail("WAV header is invalid");
            header = TRY(parse_fmt(body));
            if (size % 2) r.in_.ignore(1);
        } else if (std::memcmp(chunk.data(), "ds64", 4) == 0) {
            std::array<unsigned char, 16> sizes{};
            if (size < sizes.size() || !read_exact(r.in_, sizes.data(), sizes.size())) return fail("WAV header is invalid");
            ds64_data_bytes = le32(sizes.data() + 8) | std::uint64_t(le32(sizes.data() + 12)) << 32;
            r.in_.ignore(std::streamsize(size - sizes.size()) + (size % 2));
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (!header) return fail("WAV file has no fmt chunk");
            r.header_ = *header;
            r.header_.data_bytes = data_chunk_bytes(r.in_, size, ds64_data_bytes);
            r.remaining_ = r.header_.data_bytes;
            return r;
        } else {
            r.in_.ignore(std::streamsize(size) + (size % 2));
        }
    }
}

Result<std::size_t> WavReader::read(char* out, std::size_t max_bytes) {
    std::size_t want = std::size_t(std::min<std::uint64_t>(max_bytes, remaining_));
    if (want == 0) return std::size_t{0};
    in_.read(out, std::streamsize(want));
    auto got = std::size_t(in_.gcount());
    if (got == 0 && in_.bad()) return fail("WAV read error");
    remaining_ -= got;
    if (got < want) remaining_ = 0;  // the file ends before the chunk says it does
    return got;
}
}  // namespace analysis
