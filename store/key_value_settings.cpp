#include "store/key_value_settings.hpp"

#include <sqlite3.h>

#include "store/paths.hpp"

namespace store {
namespace {
constexpr std::string_view kUnsavedWordsPrefix = "editor.unsavedWords.";
}  // namespace

std::string unsaved_words_key(std::string_view transcript_id) { return std::string(kUnsavedWordsPrefix).append(transcript_id); }

Status ensure_settings_table(Db& db) {
    return db.exec_batch(
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT, "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)");
}

Result<std::optional<std::string>> get_setting(const std::string& key) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_settings_table(db));
    auto st = TRY(db.prepare("SELECT value FROM settings WHERE key = ?1"));
    TRY_STATUS(st.bind(1, key));
    if (!TRY(st.step())) return std::optional<std::string>();
    return std::optional<std::string>(TRY(st.text(0)));
}

namespace {
// One statement, so the write never has to upgrade a read snapshot: SQLite refuses such an upgrade
// at once with "database is locked" instead of waiting on the busy timeout.
Status write_setting(Db& db, const std::string& key, const std::string& value) {
    TRY_STATUS(ensure_settings_table(db));
    // A journal is cleared once its words are saved: what it held must not stay behind.
    if (value.empty() && key.starts_with(kUnsavedWordsPrefix)) {
        TRY(db.execute("DELETE FROM settings WHERE key = ?1", key));
        return {};
    }
    TRY(db.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
                   key, value));
    return {};
}
}  // namespace

Status save_setting(const std::string& key, const std::string& value) {
    Db db = TRY(open_db());
    auto saved = write_setting(db, key, value);
    if (!saved && (sqlite3_extended_errcode(db.raw()) == SQLITE_FULL ||
                   (db.read_only() && data_disk_full(resolve_db_path().value_or("")))))
        return fail("The disk is full: the setting was not saved");
    return saved;
}
}  // namespace store
