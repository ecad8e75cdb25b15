/*
 * Turns clock readings into RFC 3339 text or Unix counts, and reads ISO 8601 text back into
 * milliseconds since the epoch. The writer splits a time into whole seconds and nanoseconds before
 * formatting. The reader moves one index, `at`, through the text using digits and skip, gives up
 * at the first mismatch, and computes the day number with integer arithmetic instead of the C
 * library's calendar calls.
 */
#include "platform/time.hpp"

#include <charconv>
#include <ctime>
#include <fmt/format.h>

namespace platform {
std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    std::int64_t secs = ns_total / 1'000'000'000;
    std::int64_t nanos = ns_total % 1'000'000'000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. Half a
    // second before the epoch gives 0 and -500000000, which becomes second -1 plus 500000000 ns:
    // 23:59:59.500 on the last day of 1969.
    if (nanos < 0) { nanos += 1'000'000'000; secs -= 1; }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (nanos != 0) {
        // The coarsest unit that divides evenly wins: 250000000 ns prints ".250", 250000 ns prints
        // ".000250".
        if (nanos % 1'000'000 == 0) out += fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0) out += fmt::format(".{:06}", nanos / 1'000);
        else out += fmt::format(".{:09}", nanos);
    }
    out += "+00:00";
    return out;
}

std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

std::int64_t unix_millis_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t unix_seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
// Reads a field of `min` to `max` ASCII digits at `at` and moves past it.
std::optional<int> digits(std::string_view s, std::size_t& at, std::size_t min, std::size_t max) {
    std::size_t end = at;
    while (end < s.size() && end - at < max && s[end] >= '0' && s[end] <= '9') ++end;
    // Too few digits leave `at` where it was. The callers ask for at most four, so the value fits
    // an int.
    if (end - at < min) return std::nullopt;
    int value = 0;
    std::from_chars(s.data() + at, s.data() + end, value);
    at = end;
    return value;
}

bool skip(std::string_view s, std::size_t& at, char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
}
}  // namespace

// Read by hand and with std::from_chars: the C library's readers take the decimal sign of the
// process's locale, and a window may run under one that writes seconds as "05,250".
std::optional<double> iso8601_millis(std::string_view s) {
    std::size_t at = 0;
    auto y = digits(s, at, 4, 4);
    if (!y || !skip(s, at, '-')) return std::nullopt;
    auto mo = digits(s, at, 2, 2);
    if (!mo || !skip(s, at, '-')) return std::nullopt;
    auto d = digits(s, at, 2, 2);
    if (!d) return std::nullopt;
    int h = 0, mi = 0;
    double sec = 0, offset_min = 0;
    // A bare date skips this block and means midnight UTC.
    if (at < s.size()) {
        if (s[at] != 'T' && s[at] != ' ') return std::nullopt;
        ++at;
        auto hh = digits(s, at, 1, 2);
        if (!hh || !skip(s, at, ':')) return std::nullopt;
        auto mm = digits(s, at, 1, 2);
        if (!mm || !skip(s, at, ':')) return std::nullopt;
        h = *hh, mi = *mm;
        const auto read = std::from_chars(s.data() + at, s.data() + s.size(), sec, std::chars_format::fixed);
        // from_chars accepts a leading minus, so the sign is refused here, "-0" included. The
        // error test must come first: at the end of the text it is what keeps s[at] from being
        // read.
        if (read.ec != std::errc() || s[at] == '-' || s[at] == '+') return std::nullopt;
        at = static_cast<std::size_t>(read.ptr - s.data());
        if (at < s.size()) {
            if (s[at] == 'Z' && at + 1 == s.size()) {
            } else if ((s[at] == '+' || s[at] == '-') && s.size() == at + 6 && s[at + 3] == ':') {
                std::size_t o = at + 1;
                auto oh = digits(s, o, 2, 2);
                ++o;
                auto om = digits(s, o, 2, 2);
                if (!oh || !om) return std::nullopt;
                offset_min = (s[at] == '-' ? -1 : 1) * (*oh * 60 + *om);
            } else {
                return std::nullopt;
            }
        }
    }
    const int month = *mo, day = *d;
    // Written as a negated range so that a NaN, which from_chars can read, fails too. Seconds up
    // to but not including 61 leave room for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || h > 23 || mi > 59 || !(sec >= 0 && sec < 61))
        return std::nullopt;
    // days from the civil date (proleptic Gregorian)
    const int yy = *y - (month <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Years start in March here, which puts the leap day last: March counts as month 0, January as
    // 10 of the year before. For January 1 this is (153 * 10 + 2) / 5 = 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01, era 4 gives 584388 and doe is 135080;
    // their sum is 719468, so the result is day 0.
    const double days = era * 146097.0 + doe - 719468;
    // The offset is subtracted to reach UTC: 10:00 at +02:00 is 08:00.
    return ((days * 24 + h) * 60 + mi - offset_min) * 60000 + sec * 1000;
}
}  // namespace platform
