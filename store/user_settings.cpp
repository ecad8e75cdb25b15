#include "store/user_settings.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <iterator>
#include <variant>
#include <vector>

#include "platform/env.hpp"
#include "platform/text.hpp"
#include "platform/uuid.hpp"
#include "store/credentials.hpp"

namespace store {
namespace {
constexpr const char* kUserId = "local_user";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS user_settings (id TEXT PRIMARY KEY, userId TEXT UNIQUE, email TEXT, "
    "replicateToken TEXT, hfToken TEXT, defaultPromptId TEXT, debugConsole INTEGER DEFAULT 0, exportTemplate TEXT, "
    "exportTemplateWord TEXT, exportBlankLineBetweenParagraphs INTEGER DEFAULT 0, splitTrmChannels INTEGER DEFAULT 0, "
    "enableChunking INTEGER DEFAULT 1, prioritizeFirst20m INTEGER DEFAULT 1, segmentSeconds INTEGER, createdAt TEXT, "
    "updatedAt TEXT)";

// Appended in this order when missing; the first ten matter only for tables of earlier versions.
struct Migration {
    const char* column;
    const char* statement;
};
constexpr Migration kMigrations[] = {
    {"debugConsole", "ALTER TABLE user_settings ADD COLUMN debugConsole INTEGER DEFAULT 0"},
    {"exportTemplate", "ALTER TABLE user_settings ADD COLUMN exportTemplate TEXT"},
    {"exportTemplateWord", "ALTER TABLE user_settings ADD COLUMN exportTemplateWord TEXT"},
    {"exportBlankLineBetweenParagraphs",
     "ALTER TABLE user_settings ADD COLUMN exportBlankLineBetweenParagraphs INTEGER DEFAULT 0"},
    {"splitTrmChannels", "ALTER TABLE user_settings ADD COLUMN splitTrmChannels INTEGER DEFAULT 0"},
    {"enableChunking", "ALTER TABLE user_settings ADD COLUMN enableChunking INTEGER DEFAULT 1"},
    {"prioritizeFirst20m", "ALTER TABLE user_settings ADD COLUMN prioritizeFirst20m INTEGER DEFAULT 1"},
    {"segmentSeconds", "ALTER TABLE user_settings ADD COLUMN segmentSeconds INTEGER"},
    {"createdAt", "ALTER TABLE user_settings ADD COLUMN createdAt TEXT"},
    {"updatedAt", "ALTER TABLE user_settings ADD COLUMN updatedAt TEXT"},
    {"merrowApiKey", "ALTER TABLE user_settings ADD COLUMN merrowApiKey TEXT"},
    {"merrowBaseUrl", "ALTER TABLE user_settings ADD COLUMN merrowBaseUrl TEXT"},
    {"defaultRecipeId", "ALTER TABLE user_settings ADD COLUMN defaultRecipeId TEXT"},
    {"enableSummariesGlossary", "ALTER TABLE user_settings ADD COLUMN enableSummariesGlossary INTEGER DEFAULT 0"},
    {"guessSpeakerNames", "ALTER TABLE user_settings ADD COLUMN guessSpeakerNames INTEGER DEFAULT 0"},
    {"regexRecipesJson", "ALTER TABLE user_settings ADD COLUMN regexRecipesJson TEXT"},
    {"enableAustralianSpelling", "ALTER TABLE user_settings ADD COLUMN enableAustralianSpelling INTEGER DEFAULT 1"},
    {"enableAustralianCourtFormatting",
     "ALTER TABLE user_settings ADD COLUMN enableAustralianCourtFormatting INTEGER DEFAULT 1"},
    {"activeCourtFormatPresetId",
     "ALTER TABLE user_settings ADD COLUMN activeCourtFormatPresetId TEXT DEFAULT 'builtin/australian-general'"},
    {"courtFormatCustomRulesText", "ALTER TABLE user_settings ADD COLUMN courtFormatCustomRulesText TEXT"},
    {"courtFormatPresetsJson", "ALTER TABLE user_settings ADD COLUMN courtFormatPresetsJson TEXT"},
};

// How a stored value is read. Strict: a value that does not read fails the call; lenient: it
// reads as the setting's default. NULL reads as no value, as the default, or (strict only) fails.
enum class Reading { Strict, Lenient };
enum class OnNull { NoValue, Default, Fails };
using TextMember = std::optional<std::string> UserSettings::*;
using FlagMember = bool UserSettings::*;
using IntMember = std::optional<std::int64_t> UserSettings::*;
struct Field {
    const char* column;
    Reading reading;
    OnNull on_null;
    std::variant<TextMember, FlagMember, IntMember> member;
};

// The 21 settings in the record's order, which is also the order of every statement's columns.
const Field kFields[] = {
    {"email", Reading::Strict, OnNull::NoValue, &UserSettings::email},
    {"replicateToken", Reading::Strict, OnNull::NoValue, &UserSettings::replicateToken},
    {"hfToken", Reading::Strict, OnNull::NoValue, &UserSettings::hfToken},
    {"defaultPromptId", Reading::Strict, OnNull::NoValue, &UserSettings::defaultPromptId},
    {"debugConsole", Reading::Strict, OnNull::Fails, &UserSettings::debugConsole},
    {"exportTemplate", Reading::Lenient, OnNull::NoValue, &UserSettings::exportTemplate},
    {"exportTemplateWord", Reading::Lenient, OnNull::NoValue, &UserSettings::exportTemplateWord},
    {"exportBlankLineBetweenParagraphs", Reading::Lenient, OnNull::Default, &UserSettings::exportBlankLineBetweenParagraphs},
    {"splitTrmChannels", Reading::Lenient, OnNull::Default, &UserSettings::splitTrmChannels},
    {"enableChunking", Reading::Lenient, OnNull::Default, &UserSettings::enableChunking},
    {"prioritizeFirst20m", Reading::Lenient, OnNull::Default, &UserSettings::prioritizeFirst20m},
    {"segmentSeconds", Reading::Lenient, OnNull::NoValue, &UserSettings::segmentSeconds},
    {"defaultRecipeId", Reading::Lenient, OnNull::NoValue, &UserSettings::defaultRecipeId},
    {"enableSummariesGlossary", Reading::Lenient, OnNull::Default, &UserSettings::enableSummariesGlossary},
    {"guessSpeakerNames", Reading::Lenient, OnNull::Default, &UserSettings::guessSpeakerNames},
    {"regexRecipesJson", Reading::Lenient, OnNull::NoValue, &UserSettings::regexRecipesJson},
    {"enableAustralianSpelling", Reading::Lenient, OnNull::Default, &UserSettings::enableAustralianSpelling},
    {"enableAustralianCourtFormatting", Reading::Lenient, OnNull::Default, &UserSettings::enableAustralianCourtFormatting},
    {"activeCourtFormatPresetId", Reading::Lenient, OnNull::Default, &UserSettings::activeCourtFormatPresetId},
    {"courtFormatCustomRulesText", Reading::Lenient, OnNull::NoValue, &UserSettings::courtFormatCustomRulesText},
    {"courtFormatPresetsJson", Reading::Lenient, OnNull::NoValue, &UserSettings::courtFormatPresetsJson},
};
constexpr int kFieldCount = static_cast<int>(std::size(kFields));
static_assert(kFieldCount == 21, "the UPDATE binds the user id after the 21 settings");

// The two credentials of the record, with the environment variable that stands in for a blank one.
struct Token {
    TextMember member;
    Credential credential;
    const char* env_var;
    const char* label;  // as the settings page names it
};
const Token kTokens[] = {
    {&UserSettings::replicateToken, Credential::ReplicateToken, "REPLICATE_API_TOKEN", "Replicate API token"},
    {&UserSettings::hfToken, Credential::HfToken, "HF_TOKEN", "HuggingFace API token"},
};

std::string column_list(const char* separator, const char* suffix) {
    std::string out;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i) out += separator;
        out += kFields[i].column;
        out += suffix;
    }
    return out;
}

const std::string& select_sql() {
    static const std::string sql =
        "SELECT " + column_list(", ", "") + " FROM user_settings WHERE userId = ?1 LIMIT 1";
    return sql;
}

const std::string& update_sql() {
    static const std::string sql = [] {
        std::string s = "UPDATE user_settings SET ";
        for (int i = 0; i < kFieldCount; ++i) s += std::string(kFields[i].column) + " = ?" + std::to_string(i + 1) + ", ";
        return s + "updatedAt = CURRENT_TIMESTAMP WHERE userId = ?22";
    }();
    return sql;
}

const std::string& insert_sql() {
    static const std::string sql = [] {
        std::string s = "INSERT INTO user_settings (id, userId, " + column_list(", ", "") +
                        ", createdAt, updatedAt) VALUES (?1, ?2";
        for (int i = 0; i < kFieldCount; ++i) s += ", ?" + std::to_string(i + 3);
        return s + ", CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
    }();
    return sql;
}

// The stored kind behind a member: the value type of an optional, the type itself otherwise.
template <class T>
struct Stored { using type = T; };
template <class T>
struct Stored<std::optional<T>> { using type = T; };

Result<std::string> strict_read(const Statement& st, int i, std::string*) { return st.text(i); }
Result<bool> strict_read(const Statement& st, int i, bool*) { return st.flag(i); }
Result<std::int64_t> strict_read(const Statement& st, int i, std::int64_t*) { return st.i64(i); }

template <class T>
Status read_field(const Statement& st, int i, const Field& field, T UserSettings::*member, UserSettings& out) {
    static const UserSettings defaults;
    const bool is_null = st.column_type(i) == ColumnType::Null;
    if constexpr (!std::is_same_v<T, bool>) {
        if (is_null && field.on_null == OnNull::NoValue) {
            out.*member = std::nullopt;
            return {};
        }
    }
    if (is_null && field.on_null == OnNull::Default) {
        out.*member = defaults.*member;
        return {};
    }
    auto value = strict_read(st, i, static_cast<typename Stored<T>::type*>(nullptr));
    if (value) out.*member = std::move(*value);
    else if (field.reading == Reading::Lenient) out.*member = defaults.*member;
    else return fail(value.error());
    return {};
}

// The row of "local_user", read by each setting's rule; nullopt when there is none.
Result<std::optional<UserSettings>> read_settings_row(Db& db) {
    auto st = TRY(db.prepare(select_sql()));
    TRY_STATUS(st.bind(1, kUserId));
    if (!TRY(st.step())) return std::optional<UserSettings>();
    UserSettings s;
    for (int i = 0; i < kFieldCount; ++i)
        TRY_STATUS(std::visit([&](auto member) { return read_field(st, i, kFields[i], member, s); }, kFields[i].member));
    return std::optional<UserSettings>(std::move(s));
}

// A blank token gives way to the environment's value, trimmed; the fallback is never stored.
void apply_environment(std::optional<std::string>& token, const char* env_var) {
    if (token && !platform::trim_white_space(*token).empty()) return;
    auto env = platform::env_var(env_var);
    if (!env) return;
    std::string_view trimmed = platform::trim_white_space(*env);
    if (!trimmed.empty()) token = std::string(trimmed);
}

Result<std::int64_t> count_local_user_rows(Db& db) {
    auto st = TRY(db.query_row("SELECT COUNT(1) FROM user_settings WHERE userId = ?1", kUserId));
    return st.i64(0);
}

// Runs `write(rows)` with the local user's row count, both under the write lock: another process
// creating the row between the count and an INSERT would make that INSERT fail on the unique user.
Status write_local_user_row(Db& db, const std::function<Status(std::int64_t rows)>& write) {
    Transaction tx = TRY(db.begin_immediate());
    TRY_STATUS(write(TRY(count_local_user_rows(db))));
    return tx.commit();
}

// One column of the local user's row: the UPDATE (?1 value, ?2 user) when the row exists, else
// the INSERT (?1 new id, ?2 user, ?3 value) that creates it.
Status write_local_user_column(Db& db, const char* update, const char* insert, const std::optional<std::string>& value) {
    return write_local_user_row(db, [&](std::int64_t rows) -> Status {
        if (rows > 0) TRY(db.execute(update, value, kUserId));
        else TRY(db.execute(insert, platform::uuid_v4(), kUserId, value));
        return {};
    });
}

// A token sent back exactly as get_user_settings answered it from the environment, while nothing
// stores one: the interface saving the record it read, not the user choosing this token.
bool sends_environment_fallback(const CurrentCredential& now, const std::optional<std::string>& sent,
                                const char* env_var) {
    if (!sent) return false;
    std::optional<std::string> seen = now.answer;
    apply_environment(seen, env_var);
    return seen != now.answer && seen == sent;
}

std::function<Result<CurrentCredential>()> current_of(Db& db, Credential credential, const char* env_var = nullptr) {
    return [&db, credential, env_var]() -> Result<CurrentCredential> {
        CurrentCredential current = TRY(current_credential(db, credential));
        if (env_var) apply_environment(current.answer, env_var);
        return current;
    };
}

// The table's column names. A name that does not read is skipped; a failing step just ends the list.
Result<std::vector<std::string>> settings_columns(Db& db) {
    std::vector<std::string> existing;
    auto st = TRY(db.prepare("PRAGMA table_info(user_settings)"));
    for (auto row = st.step(); row && *row; row = st.step())
        if (auto name = st.text(1)) existing.push_back(std::move(*name));
    return existing;
}

bool has_every_column(const std::vector<std::string>& existing) {
    return std::all_of(std::begin(kMigrations), std::end(kMigrations), [&](const Migration& m) {
        return std::find(existing.begin(), existing.end(), m.column) != existing.end();
    });
}
}  // namespace

Status ensure_user_settings_table(Db& db) {
    // A current table costs one look and no write. Otherwise the table is made and migrated under
    // the write lock, after a second look: another process starting up at the same moment has
    // made it or added a column since the first, and adding that column again would fail.
    if (has_every_column(TRY(settings_columns(db)))) return {};
    Transaction tx = TRY(db.begin_immediate());
    TRY_STATUS(db.exec_batch(kCreateTable));
    const std::vector<std::string> existing = TRY(settings_columns(db));
    for (const auto& m : kMigrations) {
        if (std::find(existing.begin(), existing.end(), m.column) != existing.end()) continue;
        TRY_STATUS(db.exec_batch(m.statement));
    }
    return tx.commit();
}

Result<UserSettings> get_user_settings() {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_user_settings_table(db));
    auto row = TRY(read_settings_row(db));
    UserSettings s = row.value_or(UserSettings{});
    for (const auto& t : kTokens) {
        if (row) s.*t.member = TRY(resolve_credential(db, t.credential, s.*t.member));
        apply_environment(s.*t.member, t.env_var);
    }
    return s;
}

Result<std::optional<std::string>> update_user_settings(const UserSettings& settings) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_user_settings_table(db));
    // Credentials go to the secret service first and are taken back when the row is not written.
    CredentialSaves saves(db);
    std::vector<std::string> kept_tokens;
    std::string cause;
    UserSettings bound = settings;
    for (const auto& t : kTokens) {
        // The environment's fallback stays where it is: it is never written anywhere.
        CurrentCredential now = TRY(current_credential(db, t.credential));
        if (sends_environment_fallback(now, settings.*t.member, t.env_var)) {
            bound.*t.member = now.column;
            continue;
        }
        SavedCredential saved = TRY(saves.save(t.credential, settings.*t.member, current_of(db, t.credential, t.env_var)));
        bound.*t.member = saved.column;
        if (saved.refused) {
            kept_tokens.push_back(t.label);
            cause = *saved.refused;
        }
    }

    TRY_STATUS(write_local_user_row(db, [&](std::int64_t rows) -> Status {
        auto st = TRY(db.prepare(rows > 0 ? update_sql() : insert_sql()));
        int next = 1;
        if (rows > 0) TRY_STATUS(st.bind(22, kUserId));
        else {
            TRY_STATUS(st.bind_all(platform::uuid_v4(), kUserId));
            next = 3;
        }
        for (int i = 0; i < kFieldCount; ++i)
            TRY_STATUS(std::visit([&](auto member) { return st.bind(next + i, bound.*member); }, kFields[i].member));
        TRY(st.execute());
        return {};
    }));
    saves.keep();
    if (kept_tokens.empty()) return std::optional<std::string>();
    return fmt::format("The other settings were saved, but not the {}: tokens are kept in the desktop's keyring (secret "
                       "service), which could not be reached ({})",
                       fmt::join(kept_tokens, " and the "), cause);
}

Result<std::optional<std::string>> read_merrow_api_key(Db& db) {
    return TRY(current_credential(db, Credential::MerrowApiKey)).answer;
}

Status store_merrow_api_key(Db& db, const std::string& key) {
    CredentialSaves saves(db);
    SavedCredential saved = TRY(saves.save(Credential::MerrowApiKey, key, current_of(db, Credential::MerrowApiKey)));
    if (saved.refused)
        return fail("Could not save merrowApiKey in the secret service, so nothing was saved (" + *saved.refused + ")");
    TRY_STATUS(write_local_user_column(
        db, "UPDATE user_settings SET merrowApiKey = ?1, updatedAt = CURRENT_TIMESTAMP WHERE userId = ?2",
        "INSERT INTO user_settings (id, userId, merrowApiKey, createdAt, updatedAt) "
        "VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
        saved.column));
    saves.keep();
    return {};
}

Status clear_merrow_api_key(Db& db) {
    // The column is emptied whatever the secret service says: a clear-text copy never stays behind.
    auto removed = remove_credential_entry(db, Credential::MerrowApiKey);
    TRY(db.execute("UPDATE user_settings SET merrowApiKey = NULL, updatedAt = CURRENT_TIMESTAMP WHERE userId = ?1",
                   kUserId));
    if (removed) return {};
    // A locked or silent keyring still holds the key, and reads of it fail rather than say none.
    if (removed.error().kind != platform::secrets::Error::Kind::Unreachable)
        return fail("This device is still connected: its key could not be removed from the desktop's keyring (" +
                    removed.error().text + ")");
    // An entry the secret service could not be asked about may still hold the key.
    return fail("This device's key was cleared here, but it could not be removed from the desktop's keyring (secret "
                "service), so it may come back once the keyring is reachable: " + removed.error().text);
}

Result<std::optional<std::string>> read_merrow_base_url(Db& db) {
    auto st = TRY(db.prepare("SELECT merrowBaseUrl FROM user_settings WHERE userId = ?1 LIMIT 1"));
    TRY_STATUS(st.bind(1, kUserId));
    if (!TRY(st.step())) return std::optional<std::string>();
    return st.opt_text(0);
}

Status write_merrow_base_url(Db& db, const std::optional<std::string>& url) {
    return write_local_user_column(
        db, "UPDATE user_settings SET merrowBaseUrl = ?1, updatedAt = CURRENT_TIMESTAMP WHERE userId = ?2",
        "INSERT INTO user_settings (id, userId, merrowBaseUrl, createdAt, updatedAt) "
        "VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
        url);
}

const commands::RecordTable<UserSettings>& user_settings_table() {
    using commands::field;
    using P = commands::Presence;
    static const commands::RecordTable<UserSettings> table{
        "UserSettings",
        {
            field("email", &UserSettings::email, P::RecordDefault),
            field("replicateToken", &UserSettings::replicateToken, P::RecordDefault),
            field("hfToken", &UserSettings::hfToken, P::RecordDefault),
            field("defaultPromptId", &UserSettings::defaultPromptId, P::RecordDefault),
            field("debugConsole", &UserSettings::debugConsole, P::RecordDefault),
            field("exportTemplate", &UserSettings::exportTemplate, P::RecordDefault),
            field("exportTemplateWord", &UserSettings::exportTemplateWord, P::RecordDefault),
            field("exportBlankLineBetweenParagraphs", &UserSettings::exportBlankLineBetweenParagraphs, P::RecordDefault),
            field("splitTrmChannels", &UserSettings::splitTrmChannels, P::RecordDefault),
            field("enableChunking", &UserSettings::enableChunking, P::RecordDefault),
            field("prioritizeFirst20m", &UserSettings::prioritizeFirst20m, P::RecordDefault),
            field("segmentSeconds", &UserSettings::segmentSeconds, P::RecordDefault),
            field("defaultRecipeId", &UserSettings::defaultRecipeId, P::RecordDefault),
            field("enableSummariesGlossary", &UserSettings::enableSummariesGlossary, P::RecordDefault),
            field("guessSpeakerNames", &UserSettings::guessSpeakerNames, P::RecordDefault),
            field("regexRecipesJson", &UserSettings::regexRecipesJson, P::RecordDefault),
            field("enableAustralianSpelling", &UserSettings::enableAustralianSpelling, P::RecordDefault),
            field("enableAustralianCourtFormatting", &UserSettings::enableAustralianCourtFormatting, P::RecordDefault),
            field("activeCourtFormatPresetId", &UserSettings::activeCourtFormatPresetId, P::RecordDefault),
            field("courtFormatCustomRulesText", &UserSettings::courtFormatCustomRulesText, P::RecordDefault),
            field("courtFormatPresetsJson", &UserSettings::courtFormatPresetsJson, P::RecordDefault),
        },
        0, true};
    return table;
}
}  // namespace store
