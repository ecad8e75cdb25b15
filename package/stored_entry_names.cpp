/*
 * Finds a ZIP archive's central directory from the end of the file and lists its entries, refusing
 * archives in which another end record would give a different list. The caller's descriptor is
 * read by offset through read_at, which checks ranges against the size taken once at the start.
 * The tail is searched for end record signatures, the last one is followed to its directory, and
 * that list becomes the reference for the earlier ones. A failure on the last record refuses the
 * archive, while an earlier record that cannot be followed is passed over.
 */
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
// Written as the numbers little_endian yields, so the bytes 50 4B 05 06 in the file compare equal
// to 0x06054b50.
constexpr std::uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50,
                        kEntrySignature = 0x02014b50;
// Sizes of the fixed parts; an end record's comment and an entry's name, extra fields and comment
// follow them.
constexpr std::uint64_t kEndSize = 22, kZip64LocatorSize = 20, kZip64EndSize = 56, kEntrySize = 46;
// The largest length the end record's two-byte comment field can state, which limits how far back
// that record can start.
constexpr std::uint64_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kUnicodePathField = 0x7075, kZip64Field = 0x0001;

// Starts at the highest byte and shifts down to the first. The caller vouches that `bytes` bytes
// are readable at `p`, and 8 is the most the result can hold.
std::uint64_t little_endian(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Exactly `size` bytes at `offset`, or the reason there are not.
Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    // The second test subtracts instead of adding, so a huge offset or size from the archive
    // cannot wrap around; the first test keeps that subtraction from going below zero. With a file
    // of 100 bytes, offset 90 and size 20 fail because 20 > 10. It also limits the allocation
    // below to the file's size.
    if (offset > file_size || size > file_size - offset) return fail("its central directory lies outside the file");
    std::string out(size, '\0');
    // pread may deliver fewer bytes than asked for, so the loop continues from what has arrived.
    for (std::uint64_t got = 0; got < size;) {
        ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
        // A signal interrupted the call before it read anything; the same range is asked for
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(platform::os_error_text(errno));
        // The range was inside the file when its size was taken, so an end of file here means the
        // file has become shorter since. Without this return the loop would not finish.
        if (n == 0) return fail("its central directory lies outside the file");
        got += static_cast<std::uint64_t>(n);
    }
    return out;
}

// Unsigned bytes matter to little_endian: a signed byte above 0x7F would spread its sign over the
// higher bits. The pointer is not checked against the string's length and lasts no longer than the
// string.
const unsigned char* bytes_of(const std::string& s, std::uint64_t at = 0) {
    return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

struct Directory {
    std::uint64_t count, offset;
    bool operator==(const Directory&) const = default;
};

// The last bytes of the file, where every reader looks for the end record.
struct Tail {
    // Runs to the end of the file, so `at` plus its length is the file size.
    std::string bytes;
    std::uint64_t at;  // the tail's offset in the file
};

// The directory the end record at `end` (an offset in the tail) leads to; through the ZIP64 record
// when a ZIP64 locator stands right before it.
Result<Directory> directory_at(int fd, const Tail& tail, std::uint64_t end, std::uint64_t file_size) {
    const std::uint64_t end_at = tail.at + end;
    Directory dir{little_endian(bytes_of(tail.bytes, end + 10), 2), little_endian(bytes_of(tail.bytes, end + 16), 4)};
    // An end record this near the file's start has no room for a locator before it, and the
    // subtraction below would wrap.
    if (end_at < kZip64LocatorSize) return dir;
    const std::string locator = TRY(read_at(fd, end_at - kZip64LocatorSize, kZip64LocatorSize, file_size));
    if (little_endian(bytes_of(locator), 4) != kZip64LocatorSignature) return dir;
    // The locator's bytes 8 to 15 give the ZIP64 record's offset in the file. It is an unchecked
    // number from the archive until read_at tests it.
    const std::string record = TRY(read_at(fd, little_endian(bytes_of(locator, 8), 8), kZip64EndSize, file_size));
    if (little_endian(bytes_of(record), 4) != kZip64EndSignature) return fail("its ZIP64 end record is missing");
    // Once a ZIP64 record is found, its 8-byte count and offset replace both values of the
    // ordinary end record.
    return Directory{little_endian(bytes_of(record, 32), 8), little_endian(bytes_of(record, 48), 8)};
}

// Where the tail holds an end record's signature, in file order.
std::vector<std::uint64_t> end_records(const Tail& tail) {
    std::vector<std::uint64_t> found;
    // Stopping 22 bytes before the tail's end means the fixed fields of a found record can be read
    // without another range check. The search goes byte by byte because a comment of any length
    // may follow the record.
    for (std::uint64_t at = 0; at + kEndSize <= tail.bytes.size(); ++at)
        if (little_endian(bytes_of(tail.bytes, at), 4) == kEndSignature) found.push_back(at);
    return found;
}

bool has_unicode_path_field(const std::string& extra) {
    for (std::uint64_t at = 0; at + 4 <= extra.size();) {
        const auto id = little_endian(bytes_of(extra, at), 2), size = little_endian(bytes_of(extra, at + 2), 2);
        if (id == kUnicodePathField) return true;
        // Skips the two-byte id, the two-byte size and the data. A step is at least 4, so a field
        // of size 0 cannot stall the loop.
        at += 4 + size;
    }
    return false;
}

// The sizes and offset that the ZIP64 extra field holds in place of those stored as 0xFFFFFFFF,
// in its order: size, compressed size, offset.
void take_zip64_fields(const std::string& extra, StoredEntryName& entry) {
    for (std::uint64_t at = 0; at + 4 <= extra.size();) {
        const auto id = little_endian(bytes_of(extra, at), 2), size = little_endian(bytes_of(extra, at + 2), 2);
        if (id == kZip64Field) {
            std::uint64_t field = at + 4;
            for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.local_offset}) {
                // A value that fits its 32-bit place has no slot in the field. If size and offset
                // are marked but compressed size is not, the first 8 bytes are the size and the
                // next 8 the offset, so this skip must not advance `field`.
                if (*value != 0xFFFFFFFF) continue;
                // A slot past the field's stated size or past the extra data ends the reading;
                // values not yet replaced stay 0xFFFFFFFF.
                if (field + 8 > at + 4 + size || field + 8 > extra.size()) return;
                *value = little_endian(bytes_of(extra, field), 8);
                field += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

Result<std::vector<StoredEntryName>> read_directory(int fd, const Directory& dir, std::uint64_t max_entries,
                                                    std::uint64_t file_size) {
    // Tested before the reserve below, since a ZIP64 count can be any 64-bit number and would
    // otherwise set the size of the allocation.
    if (dir.count > max_entries) return fail(fmt::format("its central directory lists {} entries, not {}", dir.count, max_entries));
    std::vector<StoredEntryName> names;
    names.reserve(dir.count);
    std::uint64_t at = dir.offset;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        const std::string header = TRY(read_at(fd, at, kEntrySize, file_size));
        if (little_endian(bytes_of(header), 4) != kEntrySignature) return fail("its central directory is damaged");
        const auto name_size = little_endian(bytes_of(header, 28), 2), extra_size = little_endian(bytes_of(header, 30), 2),
                   comment_size = little_endian(bytes_of(header, 32), 2);
        // Name and extra fields lie next to each other, so one read fetches both and `name_size`
        // splits them.
        const std::string rest = TRY(read_at(fd, at + kEntrySize, name_size + extra_size, file_size));
        const std::string extra = rest.substr(name_size);
        // Filled by position: compressed size (offset 20) comes before size (offset 24), as in the
        // struct. Swapping those two members there would still compile and exchange the values.
        StoredEntryName entry{rest.substr(0, name_size), has_unicode_path_field(extra),
                              static_cast<std::uint32_t>(little_endian(bytes_of(header, 16), 4)),
                              little_endian(bytes_of(header, 20), 4), little_endian(bytes_of(header, 24), 4),
                              little_endian(bytes_of(header, 42), 4)};
        take_zip64_fields(extra, entry);
        names.push_back(std::move(entry));
        // The entry's comment is stepped over without being read; its length is still needed to
        // land on the next header.
        at += kEntrySize + name_size + extra_size + comment_size;
    }
    return names;
}

bool same_entries(const std::vector<StoredEntryName>& a, const std::vector<StoredEntryName>& b) {
    // The form of std::equal with both ends also reports lists of different length as unequal.
    // Order counts too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StoredEntryName& x, const StoredEntryName& y) {
        return x.bytes == y.bytes && x.crc == y.crc && x.compressed_size == y.compressed_size && x.size == y.size &&
               x.local_offset == y.local_offset;
    });
}

// Why an end record before the last one would make another reader read other entries: its
// comment reaches over the last record (a reader that takes the first record of the tail takes
// it), or its directory lists other entries. A signature that leads to no directory is data.
std::optional<std::string> other_directory(int fd, const Tail& tail, std::uint64_t record, std::uint64_t last,
                                           const std::vector<StoredEntryName>& entries, std::uint64_t max_entries,
                                           std::uint64_t file_size) {
    const std::uint64_t comment_end = record + kEndSize + little_endian(bytes_of(tail.bytes, record + 20), 2);
    // With a record at 100 and the last one at 150, the fixed part ends at 122; a comment of 50
    // bytes then ends at 172, past the last record's start, and is refused if the tail reaches
    // 172. A comment said to run beyond the tail does not count here, and the record goes on to
    // the directory comparison.
    if (last >= record + kEndSize && comment_end > last && comment_end <= tail.bytes.size())
        return "its comment holds an end of central directory record";
    auto dir = directory_at(fd, tail, record, file_size);
    if (!dir) return std::nullopt;
    auto listed = read_directory(fd, *dir, max_entries, file_size);
    if (!listed || same_entries(*listed, entries)) return std::nullopt;
    return "it holds two central directories";
}
}  // namespace

Result<std::vector<StoredEntryName>> read_stored_entry_names(int fd, std::uint64_t max_entries) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(platform::os_error_text(errno));
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    if (file_size < kEndSize) return fail("no end of central directory record");
    // At most 22 + 65,535 = 65,557 bytes: a file of 1,000 bytes is read whole, one of 1,000,000
    // from offset 934,443.
    const std::uint64_t tail_size = std::min(file_size, kEndSize + kMaxCommentSize);
    const Tail tail{TRY(read_at(fd, file_size - tail_size, tail_size, file_size)), file_size - tail_size};
    const auto records = end_records(tail);
    if (records.empty()) return fail("no end of central directory record");
    // end_records lists offsets in ascending order, so the last element is the record nearest the
    // file's end.
    const std::uint64_t last = records.back();
    auto entries = TRY(read_directory(fd, TRY(directory_at(fd, tail, last, file_size)), max_entries, file_size));
    for (std::uint64_t record : records)
        if (record != last)
            if (auto why = other_directory(fd, tail, record, last, entries, max_entries, file_size)) return fail(*why);
    return entries;
}
}  // namespace tavik_package
