#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {
// RFC 3339 UTC text: date, 'T', time, a fraction of 3, 6 or 9 digits only when the sub-second part
// is not zero (the fewest that hold it exactly), then "+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
std::string rfc3339_utc_now();
std::int64_t unix_millis_now();
std::int64_t unix_seconds_now();
}  // namespace platform
