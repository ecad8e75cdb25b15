/*
 * Packs a UTC instant into MS-DOS date and time words, applies the entry options through libzip
 * and turns libzip errors into text.
 */
#include "desktop/zip_entries.hpp"

#include <ctime>

namespace desktop {
namespace {
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;  // seven bits of years
// Year offset 0, month 1, day 1: the date word is 33.
constexpr DosStamp kEarliest{(0 << 9) | (1 << 5) | 1, 0};
constexpr zip_uint32_t kRegularFile0644 = 0100644;
}  // namespace

DosStamp dos_stamp(std::chrono::system_clock::time_point instant) {
    std::time_t t = std::chrono::system_clock::to_time_t(instant);
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return kEarliest;
    const int year = utc.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear) return kEarliest;
    // 2024-03-15 packs as 44, 3 and 15, giving 22639. Seconds are halved to fit five bits, so 31
    // is stored as 15 and reads back as 30.
    return {static_cast<zip_uint16_t>(((year - kFirstYear) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday),
            static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2))};
}

bool set_entry_options(zip_t* archive, zip_uint64_t index, DosStamp stamp) {
    // The chain stops at the first failure, whose text archive_error can then give. The Unix mode
    // belongs in the upper 16 bits of the attributes.
    return zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) == 0 &&
           zip_file_set_dostime(archive, index, stamp.time, stamp.date, 0) == 0 &&
           zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, kRegularFile0644 << 16) == 0;
}

std::string archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

std::string zip_error_code_text(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}
}  // namespace desktop
