#pragma once
// SipHash-1-3 with both key words zero: a stable 64-bit hash of bytes for names of working folders.
#include <cstdint>
#include <string_view>

namespace platform {
std::uint64_t siphash13_zero_key(std::string_view bytes);
}  // namespace platform
