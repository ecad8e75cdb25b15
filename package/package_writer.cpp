#include "package/package_writer.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <set>
#include <unistd.h>
#include <zip.h>

#include "desktop/zip_entries.hpp"
#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace tavik_document {
namespace {
using desktop::archive_error;
using desktop::DosStamp;

// Streams one entry's content into the archive through the library's own small read buffer.
// libzip reads every source only when the archive is closed, so a read failure is recorded here,
// with the entry it belongs to, for the writer to report instead of the library's bare text.
class EntryStream {
public:
    explicit EntryStream(std::string* first_error) : first_error_(first_error) {}
    virtual ~EntryStream() = default;
    virtual bool open() = 0;
    virtual zip_int64_t read(void* into, zip_uint64_t size) = 0;
    virtual void close() = 0;
    virtual std::optional<zip_uint64_t> size() = 0;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<EntryStream*>(self);
        switch (cmd) {
            case ZIP_SOURCE_OPEN: return s->open() ? 0 : s->failed();
            case ZIP_SOURCE_READ: {
                zip_int64_t n = s->read(data, len);
                return n < 0 ? s->failed() : n;
            }
            case ZIP_SOURCE_CLOSE: s->close(); return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                if (auto size = s->size()) {
                    st->size = *size;
                    st->valid |= ZIP_STAT_SIZE;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error_, data, len);
            case ZIP_SOURCE_FREE: delete s; return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&s->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

protected:
    void record(std::string text) {
        if (first_error_->empty()) *first_error_ = std::move(text);
    }

private:
    zip_int64_t failed() {
        zip_error_set(&error_, ZIP_ER_READ, 0);
        return -1;
    }
    std::string* first_error_;
    zip_error_t error_{};
};

class WorkingFileStream final : public EntryStream {
public:
    WorkingFileStream(std::string path, std::string* first_error) : EntryStream(first_error), path_(std::move(path)) {}
    ~WorkingFileStream() override { close(); }
    bool open() override {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return fail_now(errno);
        return true;
    }
    zip_int64_t read(void* into, zip_uint64_t size) override {
        for (;;) {
            ssize_t n = ::read(fd_, into, size);
            if (n >= 0) return n;
            if (errno != EINTR) return fail_now(errno) ? 0 : -1;
        }
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::optional<zip_uint64_t> size() override {
        std::error_code ec;
        auto n = std::filesystem::file_size(path_, ec);
        return ec ? std::nullopt : std::optional<zip_uint64_t>(n);
    }

private:
    bool fail_now(int err) {
        record(fmt::format("Failed to read encoded FLAC {}: {}", path_, platform::os_error_text(err)));
        return false;
    }
    std::string path_;
    int fd_ = -1;
};

class OldEntryStream final : public EntryStream {
public:
    OldEntryStream(zip_t* old, zip_uint64_t index, std::string name, zip_uint64_t size, std::string* first_error)
        : EntryStream(first_error), old_(old), index_(index), name_(std::move(name)), size_(size) {}
    ~OldEntryStream() override { close(); }
    bool open() override {
        file_ = zip_fopen_index(old_, index_, 0);
        if (!file_) record("Zip read error: " + archive_error(old_));
        return file_ != nullptr;
    }
    zip_int64_t read(void* into, zip_uint64_t size) override {
        zip_int64_t n = zip_fread(file_, into, size);
        if (n < 0) record(fmt::format("Failed to read zip entry {}: {}", name_, zip_error_strerror(zip_file_get_error(file_))));
        return n;
    }
    void close() override {
        if (file_) zip_fclose(file_);
        file_ = nullptr;
    }
    std::optional<zip_uint64_t> size() override { return size_; }

private:
    zip_t* old_;
    zip_uint64_t index_;
    std::string name_;
    zip_uint64_t size_;
    zip_file_t* file_ = nullptr;
};

Status add_entry(zip_t* archive, const std::string& name, zip_source_t* source, DosStamp stamp) {
    if (!source) return fail(fmt::format("Failed to write zip entry {}: {}", name, archive_error(archive)));
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(fmt::format("Failed to start zip entry {}: {}", name, archive_error(archive)));
    }
    if (!desktop::set_entry_options(archive, static_cast<zip_uint64_t>(index), stamp))
        return fail(fmt::format("Failed to start zip entry {}: {}", name, archive_error(archive)));
    return {};
}

zip_source_t* stream_source(zip_t* archive, EntryStream* stream) {
    zip_source_t* source = zip_source_function(archive, &EntryStream::callback, stream);
    if (!source) delete stream;
    return source;
}

zip_source_t* content_source(zip_t* archive, const EntryContent& content, std::string* first_error) {
    if (const auto* bytes = std::get_if<std::string>(&content)) return zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    return stream_source(archive, new WorkingFileStream(std::get<WorkingFile>(content).path, first_error));
}

Status carry_over_audio(zip_t* archive, zip_t* old, std::set<std::string>& written, DosStamp stamp,
                        std::string* first_error) {
    zip_int64_t count = zip_get_num_entries(old, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(old, static_cast<zip_uint64_t>(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME))
            return fail("Zip read error: " + archive_error(old));
        std::string name = st.name;
        if (written.contains(name) || !name.starts_with("audio/")) continue;
        auto* stream = new OldEntryStream(old, static_cast<zip_uint64_t>(i), name, st.size, first_error);
        TRY_STATUS(add_entry(archive, name, stream_source(archive, stream), stamp));
        written.insert(name);
    }
    return {};
}

Status flush_to_disk(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("Failed to finalize package: " + platform::os_error_text(errno));
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail("Failed to finalize package: " + platform::os_error_text(err));
    return {};
}
}  // namespace

std::string temporary_package_path(const std::string& target_path) {
    return tavik_package::path_with_extension(target_path, "tavik.tmp");
}

Status write_tavik_package_atomic(const std::string& target_path, const std::optional<std::string>& existing_path,
                                  const PackageFiles& files, bool reuse_audio) {
    const std::string tmp = temporary_package_path(target_path);
    if (platform::exists_following_links(tmp)) ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail("Failed to create package: " + platform::os_error_text(errno));
    ::close(fd);

    int open_error = 0;
    std::unique_ptr<zip_t, desktop::ZipDiscard> archive(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error));
    if (!archive) return fail("Failed to create package: " + desktop::zip_error_code_text(open_error));
    const DosStamp stamp = desktop::dos_stamp(std::chrono::system_clock::now());
    std::string first_error;
    std::set<std::string> written;
    for (const auto& [name, content] : files) {
        TRY_STATUS(add_entry(archive.get(), name, content_source(archive.get(), content, &first_error), stamp));
        written.insert(name);
    }
    tavik_package::ZipReader old;
    if (reuse_audio && existing_path && platform::exists_following_links(*existing_path)) {
        old = TRY(tavik_package::open_zip_for_reading(*existing_path, "Failed to open existing .tavik: ", "Invalid existing .tavik: "));
        TRY_STATUS(carry_over_audio(archive.get(), old.get(), written, stamp, &first_error));
    }
    if (zip_close(archive.get()) < 0) {
        if (!first_error.empty()) return fail(first_error);
        return fail("Failed to finalize package: " + archive_error(archive.get()));
    }
    archive.release();  // closed and freed by zip_close
    TRY_STATUS(flush_to_disk(tmp));
    if (::rename(tmp.c_str(), target_path.c_str()) != 0)
        return fail("Failed to replace .tavik document: " + platform::os_error_text(errno));
    return {};
}
}  // namespace tavik_document
