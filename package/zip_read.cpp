#include "package/zip_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace tavik_package {
Result<bool> path_looks_like_zip(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("Failed to open file: " + platform::os_error_text(errno));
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

Result<ZipReader> open_zip_for_reading(const std::string& path, const std::string& open_failed,
                                       const std::string& invalid) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(open_failed + platform::os_error_text(errno));
    int code = 0;
    zip_t* archive = zip_fdopen(fd, 0, &code);  // takes the descriptor over on success
    if (!archive) {
        ::close(fd);
        return fail(invalid + desktop::zip_error_code_text(code));
    }
    return ZipReader(archive);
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
