#include <fmt/format.h>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

#include "platform/log.hpp"
#include "store/db.hpp"
#include "store/paths.hpp"

namespace store {
namespace {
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
}  // namespace

Result<Db> open_db() {
    std::string path = TRY(resolve_db_path());
    // Every store call opens a connection: the path is news once per process, detail after that.
    static std::atomic<bool> announced{false};
    const std::string line = fmt::format("Opening database at: {:?}", path);
    if (platform::log::installed() && !announced.exchange(true)) platform::log::info(line);
    else platform::log::debug(line);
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
