#pragma once
// Reading packages: the "PK" test that tells a package from a JSON file, opening an archive with
// the caller's two failure texts, and one entry's text read up to a limit.
#include <memory>
#include <optional>
#include <string>
#include <zip.h>

#include "desktop/zip_entries.hpp"
#include "platform/result.hpp"

namespace tavik_package {
// True when the file's first two bytes are "PK"; false for anything else, a file shorter than two
// bytes included. The extension is never looked at. Only a regular file is opened, so a pipe or a
// device is refused at once. "Failed to open file: …" ("… not a regular file"), "Failed to read
// file header: …".
Result<bool> path_looks_like_zip(const std::string& path);

using ZipReader = std::unique_ptr<zip_t, desktop::ZipDiscard>;

// `open_failed` + the system's text when the file cannot be opened or is no regular file,
// `invalid` + the archive library's text when it is no readable archive, `invalid` + "two entries
// are named {name}" when a name occurs twice, and `invalid` + why when other readers would read
// its names differently: "the entry name {name} holds a NUL byte", "the entry {name} carries a
// Unicode Path field", "the entry {name} is not the one its last central directory lists", or a
// tail with two central directories (see read_stored_entry_names).
Result<ZipReader> open_zip_for_reading(const std::string& path, const std::string& open_failed,
                                       const std::string& invalid);

struct EntryText {
    std::optional<std::string> text;  // none when the entry is absent or cannot be opened
};
// The entry's whole content, refused past `limit` bytes (declared or inflated): "{name} is larger
// than {limit} bytes", or past its declared size: "{name} inflates past its declared {size} bytes".
// Read errors give `read_failed` + the library's text.
Result<EntryText> read_zip_entry(zip_t* archive, const std::string& name, std::uint64_t limit,
                                 const std::string& read_failed);
}  // namespace tavik_package
