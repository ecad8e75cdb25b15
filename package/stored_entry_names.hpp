#pragma once
// The entry names exactly as an archive's central directory stores them, read without the archive
// library: it hands a name out as a C string (a NUL in it made a space) and takes an Info-ZIP
// Unicode Path field in place of the stored name, where other readers cut the name at the NUL or
// keep the stored bytes. Comparing both tells a package that readers would read differently.
// Readers also differ on which end record they take when the file's tail holds two (this library
// may take an earlier one, unzip and Python the last), so the directory of every other end record
// there is compared with the last one's.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tavik_package {
struct StoredEntryName {
    std::string bytes;        // as stored, NUL bytes included
    bool unicode_path_field;  // the entry's central extra fields hold a Unicode Path field (0x7075)
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0, size = 0;  // through the ZIP64 extra field where it holds them
    std::uint64_t local_offset = 0;
};

// The central directory's entries in their order, found through the last end record (ZIP64 when
// its locator precedes the end record). At most `max_entries` are read: more is a refusal, as is a
// record or entry that leaves the file, "its comment holds an end of central directory record",
// and "it holds two central directories" when another end record of the tail leads to a directory
// that lists other entries. Reads the open file `fd` by offset, never moving it.
Result<std::vector<StoredEntryName>> read_stored_entry_names(int fd, std::uint64_t max_entries);
}  // namespace tavik_package
