/*
 * Fetches the Word-export line template and blank-line flag from one user's row in user_settings.
 * The loader starts from the defaults and replaces them only with what the queries deliver, so an
 * error in either query still ends in usable settings.
 */
#include "desktop/export_word_settings.hpp"

#include <optional>
#include <utility>

#include "platform/text.hpp"

namespace desktop {
namespace {
// The user whose row is read: the first row's, or "default" when there is none to be had.
std::string first_user_id(store::Db& db) {
    // TRY returns from the enclosing function, so the lambda keeps a database error in here
    // instead of ending first_user_id.
    auto read = [&]() -> Result<std::optional<std::string>> {
        auto stmt = TRY(db.prepare("SELECT userId FROM user_settings LIMIT 1"));
        if (!TRY(stmt.step())) return std::nullopt;
        return TRY(stmt.text(0));
    };
    auto id = read();
    // The error and the empty table are tested in turn, and both give "default".
    return id && *id ? **id : "default";
}

struct StoredExport {
    std::optional<std::string> line_template;
    std::optional<bool> blank_line;
};

Result<std::optional<StoredExport>> read_stored(store::Db& db, const std::string& user_id) {
    auto stmt = TRY(db.prepare(
        "SELECT exportTemplateWord, exportBlankLineBetweenParagraphs FROM user_settings WHERE userId = ?1 LIMIT 1"));
    TRY_STATUS(stmt.bind(1, user_id));
    if (!TRY(stmt.step())) return std::nullopt;
    return StoredExport{TRY(stmt.opt_text(0)), TRY(stmt.opt_flag(1))};
}
}  // namespace

ExportWordSettings load_export_word_settings(store::Db& db) {
    ExportWordSettings settings{kDefaultWordLineTemplate, false};
    auto stored = read_stored(db, first_user_id(db));
    if (!stored || !*stored) return settings;
    const StoredExport& row = **stored;
    // A template of white space alone counts as unset; any other is taken untrimmed.
    if (row.line_template && !platform::trim_white_space(*row.line_template).empty())
        settings.line_template = *row.line_template;
    settings.blank_line_between_paragraphs = row.blank_line.value_or(false);
    return settings;
}
}  // namespace desktop
