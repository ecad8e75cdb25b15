#pragma once
// The one set of entry options every archive this application writes uses: Deflate at the
// library's default level, the MS-DOS stamp of a UTC instant, and a regular file of mode 0644
// made on Unix (the library would otherwise stamp local time and a world-writable mode).
#include <chrono>
#include <string>
#include <zip.h>

namespace desktop {
struct DosStamp {
    zip_uint16_t date = 0;
    zip_uint16_t time = 0;
};

// The UTC fields of `instant`; outside the years 1980 to 2107 that the fields can hold,
// 1980-01-01 00:00:00.
DosStamp dos_stamp(std::chrono::system_clock::time_point instant);

// Applies the options to the entry at `index`; false with the archive's error set on failure.
bool set_entry_options(zip_t* archive, zip_uint64_t index, DosStamp stamp);

// Owners that give up an archive unwritten and drop a source reference.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The archive's current error text, and the text of an error code an opening call gave.
std::string archive_error(zip_t* archive);
std::string zip_error_code_text(int code);
}  // namespace desktop
