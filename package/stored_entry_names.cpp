#include "package/stored_entry_names.hpp"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace tavik_package {
namespace {
constexpr std::uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50,
                        kEntrySignature = 0x02014b50;
constexpr std::uint64_t kEndSize = 22, kZip64LocatorSize = 20, kZip64EndSize = 56, kEntrySize = 46;
constexpr std::uint64_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kUnicodePathField = 0x7075;

std::uint64_t little_endian(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Exactly `size` bytes at `offset`, or the reason there are not.
Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    if (offset > file_size || size > file_size - offset) return fail("its central directory lies outside the file");
    std::string out(size, '\0');
    for (std::uint64_t got = 0; got < size;) {
        ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(platform::os_error_text(errno));
        if (n == 0) return fail("its central directory lies outside the file");
        got += static_cast<std::uint64_t>(n);
    }
    return out;
}

const unsigned char* bytes_of(const std::string& s, std::uint64_t at = 0) {
    return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

struct Directory {
    std::uint64_t count, offset;
};

// The last end record of the file's tail, as the readers that search backwards take it; through
// the ZIP64 record when a ZIP64 locator stands right before it.
Result<Directory> find_directory(int fd, std::uint64_t file_size) {
    if (file_size < kEndSize) return fail("no end of central directory record");
    const std::uint64_t tail_size = std::min(file_size, kEndSize + kMaxCommentSize);
    const std::uint64_t tail_at = file_size - tail_size;
    const std::string tail = TRY(read_at(fd, tail_at, tail_size, file_size));
    std::optional<std::uint64_t> found;
    for (std::uint64_t at = tail_size - kEndSize + 1; !found && at-- > 0;)
        if (little_endian(bytes_of(tail, at), 4) == kEndSignature) found = at;
    if (!found) return fail("no end of central directory record");
    const std::uint64_t end = *found, end_at = tail_at + end;
    Directory dir{little_endian(bytes_of(tail, end + 10), 2), little_endian(bytes_of(tail, end + 16), 4)};
    if (end_at < kZip64LocatorSize) return dir;
    const std::string locator = TRY(read_at(fd, end_at - kZip64LocatorSize, kZip64LocatorSize, file_size));
    if (little_endian(bytes_of(locator), 4) != kZip64LocatorSignature) return dir;
    const std::string record = TRY(read_at(fd, little_endian(bytes_of(locator, 8), 8), kZip64EndSize, file_size));
    if (little_endian(bytes_of(record), 4) != kZip64EndSignature) return fail("its ZIP64 end record is missing");
    return Directory{little_endian(bytes_of(record, 32), 8), little_endian(bytes_of(record, 48), 8)};
}

bool has_unicode_path_field(const std::string& extra) {
    for (std::uint64_t at = 0; at + 4 <= extra.size();) {
        const auto id = little_endian(bytes_of(extra, at), 2), size = little_endian(bytes_of(extra, at + 2), 2);
        if (id == kUnicodePathField) return true;
        at += 4 + size;
    }
    return false;
}
}  // namespace

Result<std::vector<StoredEntryName>> read_stored_entry_names(int fd, std::uint64_t max_entries) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(platform::os_error_text(errno));
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    const Directory dir = TRY(find_directory(fd, file_size));
    if (dir.count > max_entries) return fail(fmt::format("its central directory lists {} entries, not {}", dir.count, max_entries));
    std::vector<StoredEntryName> names;
    names.reserve(dir.count);
    std::uint64_t at = dir.offset;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        const std::string header = TRY(read_at(fd, at, kEntrySize, file_size));
        if (little_endian(bytes_of(header), 4) != kEntrySignature) return fail("its central directory is damaged");
        const auto name_size = little_endian(bytes_of(header, 28), 2), extra_size = little_endian(bytes_of(header, 30), 2),
                   comment_size = little_endian(bytes_of(header, 32), 2);
        const std::string rest = TRY(read_at(fd, at + kEntrySize, name_size + extra_size, file_size));
        names.push_back({rest.substr(0, name_size), has_unicode_path_field(rest.substr(name_size))});
        at += kEntrySize + name_size + extra_size + comment_size;
    }
    return names;
}
}  // namespace tavik_package
