#include "store/key_value_settings.hpp"

namespace store {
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

// One statement, so the write never has to upgrade a read snapshot: SQLite refuses such an upgrade
// at once with "database is locked" instead of waiting on the busy timeout.
Status save_setting(const std::string& key, const std::string& value) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_settings_table(db));
    TRY(db.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
                   key, value));
    return {};
}
}  // namespace store
