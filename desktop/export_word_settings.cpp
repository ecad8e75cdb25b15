#include "desktop/export_word_settings.hpp"

#include <memory>
#include <optional>
#include <sqlite3.h>

#include "desktop/text_lines.hpp"

namespace desktop {
namespace {
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return Statement(stmt);
}

std::optional<std::string> column_text(sqlite3_stmt* stmt, int col) {
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

std::string first_user_id(sqlite3* db) {
    Statement stmt = prepare(db, "SELECT userId FROM user_settings LIMIT 1");
    if (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW)
        if (auto id = column_text(stmt.get(), 0)) return *id;
    return "default";
}
}  // namespace

ExportWordSettings load_export_word_settings(sqlite3* db) {
    ExportWordSettings settings{kDefaultWordLineTemplate, false};
    if (!db) return settings;
    const std::string user_id = first_user_id(db);
    Statement stmt = prepare(db,
                             "SELECT exportTemplateWord, exportBlankLineBetweenParagraphs FROM user_settings "
                             "WHERE userId = ?1 LIMIT 1");
    if (!stmt || sqlite3_bind_text(stmt.get(), 1, user_id.c_str(), static_cast<int>(user_id.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(stmt.get()) != SQLITE_ROW)
        return settings;
    if (auto stored = column_text(stmt.get(), 0); stored && !trim_white_space(*stored).empty())
        settings.line_template = *stored;
    settings.blank_line_between_paragraphs =
        sqlite3_column_type(stmt.get(), 1) != SQLITE_NULL && sqlite3_column_int64(stmt.get(), 1) != 0;
    return settings;
}
}  // namespace desktop
