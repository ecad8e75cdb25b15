#include <fmt/format.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <sqlite3.h>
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
}  // namespace

std::optional<std::string> store_write_refusal() {
    auto path = resolve_db_path();
    if (!path || writable(*path)) return std::nullopt;
    return fmt::format("The data folder {} cannot be written: transcripts open read-only and changes cannot be saved.",
                       std::filesystem::path(*path).parent_path().string());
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
    TRY_STATUS(use_write_ahead_log(db));
    return db;
}
}  // namespace store
