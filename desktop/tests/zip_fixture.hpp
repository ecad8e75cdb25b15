/*
 * Builds ZIP archives in memory with libzip, reads them back as name and content pairs in archive
 * order, and writes raw bytes to disk. A failure to open, add or close throws std::runtime_error,
 * which ends the test that asked for the archive.
 */
#pragma once
// ZIP archives made and taken apart in memory for the side-format tests.
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace side_formats_test {
using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string zip_bytes(const Members& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
    // alive so the finished bytes can be read from it.
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip fixture: cannot open");
    for (const auto& [name, content] : members) {
        // The final 0 leaves ownership with the caller. libzip reads the data only in zip_close,
        // so the members must stay unchanged until then.
        zip_source_t* m = zip_source_buffer(z, content.data(), content.size(), 0);
        if (zip_file_add(z, name.c_str(), m, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip fixture: add");
    }
    if (zip_close(z) < 0) throw std::runtime_error("zip fixture: close");
    // The size is known only now, because closing is what writes the archive.
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::string bytes(st.size, '\0');
    zip_source_open(src);
    zip_source_read(src, bytes.data(), bytes.size());
    zip_source_close(src);
    zip_source_free(src);
    return bytes;
}

template <class Bytes>
Members unzip_members(const Bytes& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z) throw std::runtime_error("unzip fixture: not an archive");
    Members members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        zip_fread(f, content.data(), content.size());
        zip_fclose(f);
        members.emplace_back(st.name, content);
    }
    // Closes without writing and releases the source that the archive took over.
    zip_discard(z);
    return members;
}

template <class Bytes>
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace side_formats_test
