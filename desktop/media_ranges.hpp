#pragma once
// Byte ranges of a media request: what part of a file of a given size to answer.
#include <cstdint>
#include <string>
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

// The header a request's `Range` lines are renamed to before the HTTP library reads the request,
// so that every range reaches answer_range (the library answers the ones it cannot parse itself,
// with a bare 416) and the library never cuts a reply to a range on its own.
constexpr const char* kRangeAsideHeader = "x-tavik-range";
// `received` (a request header, perhaps followed by the start of a body) with its `Range` lines
// renamed to kRangeAsideHeader and any line the client sent under that name dropped.
std::string set_range_aside(std::string received);
}  // namespace desktop
