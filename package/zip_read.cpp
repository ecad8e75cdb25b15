#include "package/zip_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <set>
#include <string_view>
#include <unistd.h>

#include "package/stored_entry_names.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace tavik_package {
Result<bool> path_looks_like_zip(const std::string& path) {
    // Only a regular file is read: a pipe or a device at the path would wait or never end.
    auto opened = platform::open_regular_file(path);
    if (!opened) return fail("Failed to open file: " + opened.error());
    const int fd = *opened;
    char head[2];
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail("Failed to read file header: " + platform::os_error_text(err));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == 2 && head[0] == 'P' && head[1] == 'K';
}

namespace {
// Readers differ on which of two equally named entries they take (this one the first, unzip and
// Python the last), so a package holding both would show each reader another content.
std::optional<std::string> repeated_entry_name(zip_t* archive) {
    std::set<std::string_view> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (name && !names.insert(name).second) return std::string(name);
    }
    return std::nullopt;
}

// Why the archive's names would read differently elsewhere: a NUL in a stored name (this library
// makes it a space, Python and unzip cut the name there), a Unicode Path field (this library takes
// its name, Python the stored one), or a central directory that is not the one this library read
// (other entries, or the same names with other contents).
std::optional<std::string> names_read_differently(zip_t* archive, int fd) {
    const auto count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
    auto stored = read_stored_entry_names(fd, count);
    if (!stored) return stored.error();
    if (stored->size() != count) return fmt::format("its central directory lists {} entries, not {}", stored->size(), count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto& entry = (*stored)[i];
        const char* read = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        const std::string shown = read ? read : entry.bytes;
        if (entry.bytes.find('\0') != std::string::npos) return fmt::format("the entry name {} holds a NUL byte", shown);
        if (entry.unicode_path_field) return fmt::format("the entry {} carries a Unicode Path field", shown);
        if (!read || entry.bytes != read) return fmt::format("the entry name {} is not the one stored", shown);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, ZIP_FL_UNCHANGED, &st) != 0 || st.crc != entry.crc || st.size != entry.size ||
            st.comp_size != entry.compressed_size)
            return fmt::format("the entry {} is not the one its last central directory lists", shown);
    }
    return std::nullopt;
}
}  // namespace

Result<ZipReader> open_zip_for_reading(const std::string& path, const std::string& open_failed,
                                       const std::string& invalid) {
    auto fd = platform::open_regular_file(path);
    if (!fd) return fail(open_failed + fd.error());
    // The archive takes the descriptor over; the stored names are read through a second one, by
    // offset, so the archive's position stays where it is.
    const int names_fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    if (names_fd < 0) {
        const int err = errno;
        ::close(*fd);
        return fail(open_failed + platform::os_error_text(err));
    }
    int code = 0;
    zip_t* archive = zip_fdopen(*fd, 0, &code);
    if (!archive) {
        ::close(*fd);
        ::close(names_fd);
        return fail(invalid + desktop::zip_error_code_text(code));
    }
    ZipReader reader(archive);
    const auto differ = names_read_differently(archive, names_fd);
    ::close(names_fd);
    if (auto name = repeated_entry_name(archive)) return fail(fmt::format("{}two entries are named {}", invalid, *name));
    if (differ) return fail(invalid + *differ);
    return reader;
}

Result<EntryText> read_zip_entry(zip_t* archive, const std::string& name, std::uint64_t limit,
                                 const std::string& read_failed) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) < 0) return EntryText{};
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return fail(fmt::format("{} is larger than {} bytes", name, limit));
    // An entry that inflates past its declared size is refused as soon as it does.
    const bool declared = st.valid & ZIP_STAT_SIZE;
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file) return EntryText{};
    std::string text;
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            std::string cause = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            return fail(read_failed + cause);
        }
        if (n == 0) break;
        if (declared && text.size() + static_cast<std::uint64_t>(n) > st.size) {
            zip_fclose(file);
            return fail(fmt::format("{} inflates past its declared {} bytes", name, st.size));
        }
        if (text.size() + static_cast<std::uint64_t>(n) > limit) {
            zip_fclose(file);
            return fail(fmt::format("{} is larger than {} bytes", name, limit));
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    zip_fclose(file);
    return EntryText{std::move(text)};
}
}  // namespace tavik_package
