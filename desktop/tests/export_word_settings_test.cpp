#include <gtest/gtest.h>

#include <memory>
#include <sqlite3.h>

#include "desktop/export_word_settings.hpp"

namespace {
struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

std::unique_ptr<sqlite3, Close> database_with(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    std::unique_ptr<sqlite3, Close> owned(db);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    return owned;
}

constexpr const char* kTable =
    "CREATE TABLE user_settings (userId TEXT, exportTemplateWord TEXT, exportBlankLineBetweenParagraphs INTEGER);";
}  // namespace

TEST(ExportWordSettings, FromTheFirstUsersRow) {
    struct Case { std::string sql; const char* line_template; bool blank_line; };
    const Case cases[] = {
        // a stored template is returned untrimmed, with the stored flag
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('u1', ' [{timestamp}] {text} ', 1);",
         " [{timestamp}] {text} ", true},
        // a template of spaces only, or NULL, gives the default; zero and NULL flags are off
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('u1', '   ', 0);", desktop::kDefaultWordLineTemplate, false},
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('u1', NULL, NULL);", desktop::kDefaultWordLineTemplate, false},
        // any non-zero flag is on
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('u1', 'T', 2);", "T", true},
        // the first row's user is the one read
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('first', 'mine', 1), ('second', 'theirs', 0);",
         "mine", true},
        // no row at all: the defaults
        {std::string(kTable), desktop::kDefaultWordLineTemplate, false},
        // a first row without a user id stands for the user "default", whose row is then read
        {std::string(kTable) + "INSERT INTO user_settings VALUES (NULL, 'nobody', 0), ('default', 'fallback', 1);",
         "fallback", true},
        // no table (or any other database failure): the defaults
        {"CREATE TABLE other (x);", desktop::kDefaultWordLineTemplate, false},
        // a table without the export columns: the defaults
        {"CREATE TABLE user_settings (userId TEXT); INSERT INTO user_settings VALUES ('u1');",
         desktop::kDefaultWordLineTemplate, false},
    };
    for (const auto& c : cases) {
        auto db = database_with(c.sql.c_str());
        auto settings = desktop::load_export_word_settings(db.get());
        EXPECT_EQ(settings.line_template, c.line_template) << c.sql;
        EXPECT_EQ(settings.blank_line_between_paragraphs, c.blank_line) << c.sql;
    }
}
