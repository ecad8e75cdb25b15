/*
 * Keeps the user's recipes in a SQLite table. Each database operation starts with
 * open_saved_recipes, which creates the table when it is absent, so callers need no set-up step.
 * The recipe rows are carried as text in rowsJson and are not parsed here. Saving and fetching
 * share read_saved_recipe, so both answer what the table holds.
 */
#include "pipeline/saved_recipes.hpp"

#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/db.hpp"

namespace pipeline {
using platform::json;
using platform::ordered_json;

// IF NOT EXISTS leaves an existing table as it is, so a column added here would not appear in
// databases that already have the table.
const char* const kSavedRecipesTableSql =
    "CREATE TABLE IF NOT EXISTS saved_recipes (\n"
    "            id TEXT PRIMARY KEY,\n"
    "            name TEXT NOT NULL,\n"
    "            description TEXT,\n"
    "            rowsJson TEXT NOT NULL,\n"
    "            createdAt TEXT NOT NULL,\n"
    "            updatedAt TEXT NOT NULL\n"
    "        );";

namespace {
Result<store::Db> open_saved_recipes() {
    auto db = TRY(store::open_db());
    TRY_STATUS(db.exec_batch(kSavedRecipesTableSql));
    return db;
}

// No row with that id is an empty optional, not a failure. The column numbers follow the SELECT
// list, and the values follow the field order of SavedRecipe; change all three together.
Result<std::optional<SavedRecipe>> read_saved_recipe(store::Db& db, const std::string& id) {
    auto stmt = TRY(db.prepare(
        "SELECT id, name, description, rowsJson, createdAt, updatedAt FROM saved_recipes WHERE id = ?1 LIMIT 1"));
    TRY_STATUS(stmt.bind(1, id));
    if (!TRY(stmt.step())) return std::optional<SavedRecipe>();
    return std::optional<SavedRecipe>(SavedRecipe{TRY(stmt.text(0)), TRY(stmt.text(1)), TRY(stmt.opt_text(2)),
                                                  TRY(stmt.text(3)), TRY(stmt.text(4)), TRY(stmt.text(5))});
}

}  // namespace

ordered_json saved_recipe_to_json(const SavedRecipe& r) {
    ordered_json j;
    j["id"] = r.id;
    j["name"] = r.name;
    j["description"] = platform::or_null(r.description);
    j["rowsJson"] = r.rowsJson;
    j["createdAt"] = r.createdAt;
    j["updatedAt"] = r.updatedAt;
    return j;
}

Result<std::optional<SavedRecipe>> get_saved_recipe(const std::string& id) {
    auto db = TRY(open_saved_recipes());
    return read_saved_recipe(db, id);
}

Result<ordered_json> list_saved_recipes() {
    auto db = TRY(open_saved_recipes());
    // The stamps are text, so newest first holds as long as they share one format and UTC offset.
    // The rows themselves are left out of the summaries.
    auto stmt = TRY(db.prepare("SELECT id, name, description, updatedAt FROM saved_recipes ORDER BY updatedAt DESC"));
    ordered_json list = ordered_json::array();
    while (TRY(stmt.step())) {
        ordered_json summary;
        summary["id"] = TRY(stmt.text(0));
        summary["name"] = TRY(stmt.text(1));
        summary["description"] = platform::or_null(TRY(stmt.opt_text(2)));
        summary["updatedAt"] = TRY(stmt.text(3));
        list.push_back(std::move(summary));
    }
    return list;
}

Result<SavedRecipe> save_saved_recipe(const SaveSavedRecipeInput& input) {
    auto db = TRY(open_saved_recipes());
    // An absent or empty id gets a new UUID. An id that is given but unknown is not an error: the
    // recipe is inserted under it.
    std::string id = input.id && !input.id->empty() ? *input.id : platform::uuid_v4();
    // One stamp serves both columns, so a new recipe has equal times. On a conflict only updatedAt
    // is taken over: saved at 10:00 and again at 11:00, the row keeps createdAt 10:00 and gets
    // updatedAt 11:00.
    std::string now = platform::rfc3339_utc_now();
    // One statement, so the write never has to upgrade a read snapshot (see save_setting).
    TRY(db.execute("INSERT INTO saved_recipes (id, name, description, rowsJson, createdAt, updatedAt) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
                   "description = excluded.description, rowsJson = excluded.rowsJson, updatedAt = excluded.updatedAt",
                   id, input.name, input.description, input.rowsJson, now, now));
    // Read back because an existing row's createdAt is older than the stamp made above. The row
    // can be missing if another connection deletes it in between.
    auto stored = TRY(read_saved_recipe(db, id));
    if (!stored) return fail("Failed to load saved recipe after write");
    return *stored;
}

// Deleting an id that is not there succeeds too, as a DELETE that matches no row is no error.
Status delete_saved_recipe(const std::string& id) {
    auto db = TRY(open_saved_recipes());
    TRY(db.execute("DELETE FROM saved_recipes WHERE id = ?1", id));
    return {};
}

const commands::RecordTable<SaveSavedRecipeInput>& save_saved_recipe_input_table() {
    using commands::field;
    using P = commands::Presence;
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // after the call.
    static const commands::RecordTable<SaveSavedRecipeInput> table{
        "SaveSavedRecipeInput",
        {
            field("id", &SaveSavedRecipeInput::id, P::NoValue),
            field("name", &SaveSavedRecipeInput::name, P::Required),
            field("description", &SaveSavedRecipeInput::description, P::NoValue),
            field("rowsJson", &SaveSavedRecipeInput::rowsJson, P::Required),
        },
        4, false};
    return table;
}
}  // namespace pipeline
