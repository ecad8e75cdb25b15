#include "package/package_writer.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <random>
#include <set>
#include <sys/file.h>
#include <unistd.h>
#include <zip.h>

#include "desktop/zip_entries.hpp"
#include "package/package_playback.hpp"
#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace tavik_document {
namespace fs = std::filesystem;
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

// FLAC is compressed already: deflating it again costs the archive step its time for a percent.
zip_int32_t compression_for(const std::string& name) {
    return name.ends_with(".flac") ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
}

// `method`: how the entry is stored; for a source of compressed bytes, their own method, so the
// library copies them as they are.
Status add_entry(zip_t* archive, const std::string& name, zip_source_t* source, DosStamp stamp, zip_int32_t method) {
    if (!source) return fail(fmt::format("Failed to write zip entry {}: {}", name, archive_error(archive)));
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(fmt::format("Failed to start zip entry {}: {}", name, archive_error(archive)));
    }
    if (!desktop::set_entry_options(archive, static_cast<zip_uint64_t>(index), stamp) ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0)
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

// The entries the package's manifest names as its audio; none when it has no readable manifest.
std::set<std::string> manifest_audio_entries(zip_t* package) {
    std::set<std::string> named;
    if (auto manifest = tavik_package_audio::read_manifest_from_archive(package))
        for (const auto& asset : manifest->assets) named.insert(asset.entryPath);
    return named;
}

// The old package's audio entries the new one lacks, copied as their stored bytes: nothing is
// inflated or compressed again. Only those its manifest names: anything else under "audio/" (an
// older subtitle copy, a file a sender added) would travel on with every sync.
Status carry_over_audio(zip_t* archive, zip_t* old, std::set<std::string>& written, DosStamp stamp) {
    const std::set<std::string> named = manifest_audio_entries(old);
    zip_int64_t count = zip_get_num_entries(old, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(old, static_cast<zip_uint64_t>(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_COMP_METHOD))
            return fail("Zip read error: " + archive_error(old));
        std::string name = st.name;
        if (written.contains(name) || !name.starts_with("audio/") || !named.contains(name)) continue;
        zip_source_t* stored = zip_source_zip(archive, old, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED, 0, -1);
        if (!stored) return fail(fmt::format("Failed to read zip entry {}: {}", name, archive_error(archive)));
        TRY_STATUS(add_entry(archive, name, stored, stamp, st.comp_method));
        written.insert(name);
    }
    return {};
}

// The archive's output: the one temporary file this write created, written in place (the library
// seeks back to complete each entry's header), so the library makes no file of its own beside it.
class TemporaryFileSink {
public:
    explicit TemporaryFileSink(int fd) : fd_(fd) {}

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<TemporaryFileSink*>(self);
        switch (cmd) {
            // Read side: the archive starts empty.
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = 0;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_BEGIN_WRITE: return ::lseek(s->fd_, 0, SEEK_SET) < 0 ? s->failed(ZIP_ER_SEEK) : 0;
            case ZIP_SOURCE_WRITE: return s->write(data, len);
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error_);
                if (!args) return -1;
                return ::lseek(s->fd_, args->offset, args->whence) < 0 ? s->failed(ZIP_ER_SEEK) : 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                off_t at = ::lseek(s->fd_, 0, SEEK_CUR);
                return at < 0 ? s->failed(ZIP_ER_TELL) : at;
            }
            // Flushed to disk before the rename can make it the document.
            case ZIP_SOURCE_COMMIT_WRITE: return ::fsync(s->fd_) != 0 ? s->failed(ZIP_ER_WRITE) : 0;
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error_, data, len);
            case ZIP_SOURCE_FREE: delete s; return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                    ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                    ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, -1);
            default: zip_error_set(&s->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

private:
    zip_int64_t write(const void* data, zip_uint64_t len) {
        const char* bytes = static_cast<const char*>(data);
        for (zip_uint64_t done = 0; done < len;) {
            ssize_t n = ::write(fd_, bytes + done, len - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed(ZIP_ER_WRITE);
            done += static_cast<zip_uint64_t>(n);
        }
        return static_cast<zip_int64_t>(len);
    }
    zip_int64_t failed(int code) {
        zip_error_set(&error_, code, errno);
        return -1;
    }
    int fd_;
    zip_error_t error_{};
};

// What interrupted writes of this target left: the temporary name itself and every name made
// from it. Removed as names, never followed; another write of the target is not running (the
// caller holds its writer lock).
void remove_leftovers(const std::string& temporary) {
    const fs::path tmp(temporary);
    const std::string own = tmp.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(tmp.parent_path().empty() ? fs::path(".") : tmp.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != own && !name.starts_with(own + ".")) continue;
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) continue;
        // Another process writing the same document holds its temporary locked until the rename.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        ::unlink(it->path().c_str());
        if (fd >= 0) ::close(fd);
    }
}

// A new file under "{temporary}.XXXXXX", created exclusively: a name that exists, a link
// included, is never opened.
// What create_temporary adds to the base of a temporary name: a dot and six random letters.
constexpr const char* kRandomEnding = ".XXXXXX";

Result<std::pair<std::string, int>> create_temporary(const std::string& temporary) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = temporary + ".";
        for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX);  // a new file: no one else holds it
            return std::pair(std::move(path), fd);
        }
        const int err = errno;
        if (err == EROFS || err == EACCES)
            return fail(fmt::format("Failed to create package: {}. The folder {} cannot be written; \u201cSave a copy\u2026\u201d "
                                    "writes the package with the corrections to a place you choose.",
                                    platform::os_error_text(err), tavik_package::path_parent(temporary)));
        if (err != EEXIST) return fail("Failed to create package: " + platform::os_error_text(err));
    }
    return fail("Failed to create package: no free temporary name beside " + temporary);
}

// The archive, writing into `fd`; none with the library's text.
Result<zip_t*> open_archive_on(int fd) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_function_create(&TemporaryFileSink::callback, new TemporaryFileSink(fd), &error);
    if (!sink) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Failed to create package: " + text);
    }
    zip_t* archive = zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(sink);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Failed to create package: " + text);
    }
    zip_error_fini(&error);
    return archive;
}
}  // namespace

std::string temporary_package_path(const std::string& target_path) {
    const std::string stem = tavik_package::path_stem(target_path).value_or("transcript");
    // Room is left for the random ending create_temporary gives each name.
    const std::string name = platform::fitted_file_name(stem, std::string(".tavik.tmp") + kRandomEnding);
    return tavik_package::path_join(tavik_package::path_parent(target_path), name.substr(0, name.size() - std::strlen(kRandomEnding)));
}

WrittenPackage::WrittenPackage(std::string target, platform::PartialFile temporary, platform::KeyedMutex::Guard writing, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), writing_(std::move(writing)), fd_(fd) {}

// The temporary, unless it replaced the target, goes after its lock (temporary_'s own end).
WrittenPackage::~WrittenPackage() {
    if (fd_ >= 0) ::close(fd_);
}

Status WrittenPackage::replace_target() {
    if (auto moved = temporary_.publish_over(target_); !moved) return fail("Failed to replace .tavik document: " + moved.error());
    ::close(fd_);  // its lock kept other processes' sweeps off the temporary until now
    fd_ = -1;
    return {};
}

Result<std::unique_ptr<WrittenPackage>> write_package_beside_target(const std::string& target_path,
                                                                    const std::optional<std::string>& existing_path,
                                                                    const PackageFiles& files, bool reuse_audio) {
    // Transcripts bound to one document write it in turn.
    static platform::KeyedMutex writers;
    auto writing = writers.lock(target_path);
    const std::string base = temporary_package_path(target_path);
    remove_leftovers(base);
    auto [tmp, fd] = TRY(create_temporary(base));
    auto written = std::make_unique<WrittenPackage>(target_path, platform::PartialFile::at(tmp), std::move(writing), fd);

    std::unique_ptr<zip_t, desktop::ZipDiscard> archive(TRY(open_archive_on(fd)));
    const DosStamp stamp = desktop::dos_stamp(std::chrono::system_clock::now());
    std::string first_error;
    std::set<std::string> names;
    for (const auto& [name, content] : files) {
        TRY_STATUS(add_entry(archive.get(), name, content_source(archive.get(), content, &first_error), stamp,
                             compression_for(name)));
        names.insert(name);
    }
    tavik_package::ZipReader old;
    if (reuse_audio && existing_path && platform::exists_following_links(*existing_path)) {
        old = TRY(tavik_package::open_zip_for_reading(*existing_path, "Failed to open existing .tavik: ", "Invalid existing .tavik: "));
        TRY_STATUS(carry_over_audio(archive.get(), old.get(), names, stamp));
    }
    if (zip_close(archive.get()) < 0) {
        if (!first_error.empty()) return fail(first_error);
        return fail("Failed to finalize package: " + archive_error(archive.get()));
    }
    archive.release();  // closed and freed by zip_close
    return written;
}

Status write_tavik_package_atomic(const std::string& target_path, const std::optional<std::string>& existing_path,
                                  const PackageFiles& files, bool reuse_audio) {
    auto written = TRY(write_package_beside_target(target_path, existing_path, files, reuse_audio));
    return written->replace_target();
}
}  // namespace tavik_document
