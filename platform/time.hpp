#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
// RFC 3339 UTC text: date, 'T', time, a fraction of 3, 6 or 9 digits only when the sub-second part
// is not zero (the fewest that hold it exactly), then "+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
std::string rfc3339_utc_now();
std::int64_t unix_millis_now();
std::int64_t unix_seconds_now();
// Milliseconds since the epoch of an ISO 8601 time: a date ("2026-01-01"), optionally followed by
// 'T' or ' ' and a time with seconds and any fraction ("T10:00:00.5"), then 'Z' or an offset
// ("+02:00") or nothing (UTC); nullopt for any other text or an impossible field.
std::optional<double> iso8601_millis(std::string_view text);
}  // namespace platform
