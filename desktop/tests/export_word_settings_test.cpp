#include <gtest/gtest.h>

#include <sqlite3.h>

#include "desktop/export_word_settings.hpp"

namespace {
store::Db database_with(const std::string& sql) {
    auto db = store::Db::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) throw std::runtime_error(db.error());
    auto done = db->exec_batch(sql);
    EXPECT_TRUE(done) << sql << ": " << done.error();
    return std::move(*db);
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
        // a flag that is no number fails the read as a whole: the defaults
        {std::string(kTable) + "INSERT INTO user_settings VALUES ('u1', 'T', 'yes');", desktop::kDefaultWordLineTemplate,
         false},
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
        auto db = database_with(c.sql);
        auto settings = desktop::load_export_word_settings(db);
        EXPECT_EQ(settings.line_template, c.line_template) << c.sql;
        EXPECT_EQ(settings.blank_line_between_paragraphs, c.blank_line) << c.sql;
    }
}
