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

Status save_setting(const std::string& key, const std::string& value) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_settings_table(db));
    auto count = TRY(db.query_row("SELECT COUNT(1) FROM settings WHERE key = ?1", key));
    if (TRY(count.i64(0)) > 0)
        TRY(db.execute("UPDATE settings SET value = ?1, updated_at = CURRENT_TIMESTAMP WHERE key = ?2", value, key));
    else
        TRY(db.execute("INSERT INTO settings (key, value) VALUES (?1, ?2)", key, value));
    return {};
}
}  // namespace store
