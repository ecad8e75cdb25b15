#include <fmt/format.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

#include "platform/log.hpp"
#include "store/db.hpp"
#include "store/paths.hpp"

namespace store {
namespace {
// Whether this process can write the database: the file, and the folder that holds it and would
// hold its write-ahead log files.
bool writable(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0) return false;
    return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

// The path as a "file:" URI with `query`; the URI's own marks in the path are escaped.
std::string file_uri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else uri += c;
    }
    return uri + "?" + query;
}

// A new database is switched to the write-ahead log by the first connection that comes. The switch
// needs the database to itself and does not wait through the busy timeout, so a connection that
// meets another one's switch (processes starting at once on a new database) tries again, within
// the same 5 s.
Status use_write_ahead_log(Db& db) {
    for (int waited_ms = 0;; waited_ms += 10) {
        auto switched = db.exec_batch("PRAGMA journal_mode=WAL");
        if (switched || waited_ms >= 5000 || !switched.error().starts_with("database is locked")) return switched;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Changes in the write-ahead log that a reader cannot apply without the log's shared-memory file,
// which a folder nobody may write cannot get: such a database is read as it stood before them.
bool unreadable_changes(const std::string& path) {
    std::error_code ec;
    const auto logged = std::filesystem::file_size(path + "-wal", ec);
    return !ec && logged > 0 && !std::filesystem::exists(path + "-shm", ec) && !ec;
}

// A read-only connection. A database in write-ahead-log mode is read through its shared-memory
// file; where that file cannot be made (a folder nobody may write), the database is read as it
// stands, which nobody can change there.
Result<Db> open_read_only(const std::string& path) {
    constexpr int kFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    std::string error;
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        Db db = TRY(Db::open(file_uri(path, query), kFlags));
        TRY_STATUS(db.set_busy_timeout_ms(5000));
        auto readable = db.exec_batch("SELECT count(*) FROM sqlite_master");
        if (readable) return db;
        error = readable.error();
    }
    return fail(error);
}

// On a full disk the write-ahead log's index (its shared-memory file) cannot be made, so every
// read would fail with "disk I/O error". Without changes waiting in the log the file is the whole
// database, read as it stands (nothing can be written to it meanwhile); with some, a connection in
// exclusive locking mode keeps the index in its own memory. Either reads, and a write fails.
Result<Db> open_on_full_disk(const std::string& path, int flags) {
    std::error_code ec;
    const auto logged = std::filesystem::file_size(path + "-wal", ec);
    if (ec || logged == 0) {
        Db db = TRY(Db::open(file_uri(path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
        TRY_STATUS(db.exec_batch("SELECT count(*) FROM sqlite_master"));
        return db;
    }
    Db db = TRY(Db::open(path, flags));
    TRY_STATUS(db.set_busy_timeout_ms(5000));
    TRY_STATUS(db.exec_batch("PRAGMA locking_mode=EXCLUSIVE; PRAGMA foreign_keys = OFF;"));
    TRY_STATUS(db.exec_batch("SELECT count(*) FROM sqlite_master"));
    return db;
}
}  // namespace

bool data_disk_full(const std::string& path) {
    struct statvfs fs {};
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

std::optional<std::string> store_write_refusal() {
    auto path = resolve_db_path();
    if (!path || writable(*path)) return std::nullopt;
    std::string text = fmt::format("The data folder {} cannot be written: transcripts open read-only and changes cannot be saved.",
                                   std::filesystem::path(*path).parent_path().string());
    if (unreadable_changes(*path))
        text += " Its latest changes are in a log that cannot be read from there: transcripts show as they were before them.";
    return text;
}

Result<Db> open_db() {
    std::string path = TRY(resolve_db_path());
    // Every store call opens a connection: the path is news once per process, detail after that.
    static std::atomic<bool> announced{false};
    const bool read_only = !writable(path);
    const std::string line = fmt::format("Opening database at: {:?}{}", path, read_only ? " (read-only)" : "");
    if (platform::log::installed() && !announced.exchange(true)) platform::log::info(line);
    else platform::log::debug(line);
    if (read_only) return open_read_only(path);
    // SQLite gives a new database 0644 and its write-ahead log files the database's mode.
    // A failure here is left to the open below, which reports it in SQLite's words.
    (void)create_private_file(path);
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    Db db = TRY(Db::open(path, kFlags));
    TRY_STATUS(db.set_busy_timeout_ms(5000));
    TRY_STATUS(db.exec_batch("PRAGMA foreign_keys = OFF;"));
    if (auto logged = use_write_ahead_log(db); !logged) {
        if (sqlite3_extended_errcode(db.raw()) == SQLITE_IOERR_SHMSIZE || data_disk_full(path)) return open_on_full_disk(path, kFlags);
        return fail(logged.error());
    }
    return db;
}
}  // namespace store
