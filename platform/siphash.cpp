/*
 * Runs the bytes through a four-word state, one round for each 8-byte word, then mixes three more
 * rounds and folds the state into 64 bits. Words are assembled by shifting, so the hash is the
 * same on machines of either byte order.
 */
#include "platform/siphash.hpp"

namespace platform {
namespace {
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;  // the initialisation constants xor a zero key

    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

std::uint64_t little_endian_word(const unsigned char* p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{p[i]} << (8 * i);
    return w;
}
}  // namespace

std::uint64_t siphash13_zero_key(std::string_view bytes) {
    State s;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size(), whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.compress(little_endian_word(p + i, 8));
    // The last word holds the 0 to 7 leftover bytes with the length modulo 256 in its top byte; 10
    // bytes leave two here, under a top byte of 10.
    s.compress(little_endian_word(p + whole, n - whole) | (std::uint64_t{n & 0xff} << 56));
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}
}  // namespace platform
