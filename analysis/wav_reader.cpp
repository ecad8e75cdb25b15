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
}  // namespace

Result<WavReader> WavReader::open(const std::string& path) {
    WavReader r;
    r.in_.open(path, std::ios::binary);
    if (!r.in_) return fail("cannot open WAV file: " + platform::os_error_text(errno));
    std::array<unsigned char, 12> riff{};
    if (!read_exact(r.in_, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    std::optional<WavHeader> header;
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
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (!header) return fail("WAV file has no fmt chunk");
            r.header_ = *header;
            r.header_.data_bytes = size;
            r.remaining_ = size;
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
