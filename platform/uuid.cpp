/*
 * Makes random version 4 UUIDs from a generator that each thread seeds once for itself, so no lock
 * is needed, and checks strings against the same lower-case form.
 */
#include "platform/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace platform {
std::string uuid_v4() {
    thread_local std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = rng();
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    // Byte 6 gets the version nibble 4 and byte 8 the variant bits 10, so characters 14 and 19 of
    // the text are '4' and one of 8, 9, a or b, as is_uuid_v4 demands.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xf];
    }
    return out;
}

bool is_uuid_v4(const std::string& t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return t[14] == '4' && (t[19] == '8' || t[19] == '9' || t[19] == 'a' || t[19] == 'b');
}
}  // namespace platform
