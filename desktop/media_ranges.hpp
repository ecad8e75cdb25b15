#pragma once
// Byte ranges of a media request: what part of a file of a given size to answer.
#include <cstdint>
#include <string_view>

namespace desktop {
struct ByteRangeAnswer {
    enum Kind { Whole, Partial, Unsatisfiable } kind = Whole;
    std::uint64_t first = 0;  // Partial only: inclusive byte positions
    std::uint64_t last = 0;
};

// A missing, malformed or multi-part `Range` value is answered with the whole file (allowed for a
// server that does not send multipart replies); one range is clamped to the file, or is
// unsatisfiable when it starts at or after the end.
ByteRangeAnswer answer_range(std::string_view range_header, std::uint64_t size);
}  // namespace desktop
