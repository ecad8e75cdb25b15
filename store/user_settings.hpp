#pragma once
// The local user's settings row (table `user_settings`): its schema and migrations, the 21
// settings of UserSettings, and the cloud service's key and base-address override, which live in
// the same row outside the record. Every function here is safe to call from any thread; each
// command opens its own connection.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/record.hpp"
#include "store/db.hpp"

namespace store {
struct UserSettings {
    std::optional<std::string> email, replicateToken, hfToken, defaultPromptId;
    bool debugConsole = false;
    std::optional<std::string> exportTemplate, exportTemplateWord;
    bool exportBlankLineBetweenParagraphs = false;
    bool splitTrmChannels = false;
    bool enableChunking = true;
    bool prioritizeFirst20m = true;
    std::optional<std::int64_t> segmentSeconds = 600;
    std::optional<std::string> defaultRecipeId;
    bool enableSummariesGlossary = false;
    bool guessSpeakerNames = false;
    std::optional<std::string> regexRecipesJson;
    bool enableAustralianSpelling = true;
    bool enableAustralianCourtFormatting = true;
    std::optional<std::string> activeCourtFormatPresetId = std::string("builtin/australian-general");
    std::optional<std::string> courtFormatCustomRulesText, courtFormatPresetsJson;
};

// The record as a command argument and reply: the 21 keys in declaration order, null for no
// value; absent ones take the default-built record's values.
const commands::RecordTable<UserSettings>& user_settings_table();

// Creates the table when missing and appends the columns an older table lacks.
Status ensure_user_settings_table(Db& db);

// The settings of "local_user", the defaults while no row exists. The Replicate and Hugging Face
// tokens come from the secret service (see store/credentials.hpp), and from REPLICATE_API_TOKEN
// and HF_TOKEN (trimmed) when the stored value is absent or blank.
Result<UserSettings> get_user_settings();
// Overwrites all 21 settings of "local_user", creating the row on first use; the tokens and the row
// are written both or neither. A changed token the secret service cannot take keeps its stored
// value while the other settings are saved: the answer is then the warning that says so. Never
// touches the cloud key or base-address columns.
Result<std::optional<std::string>> update_user_settings(const UserSettings& settings);

// The cloud service's columns. The caller opens the connection and runs
// ensure_user_settings_table first. The key is a credential: any text (the empty one too) is a
// key, none means not connected; it is never trimmed.
Result<std::optional<std::string>> read_merrow_api_key(Db& db);
// Store creates the row when missing (the secret service and the column both or neither); clear
// leaves a missing row missing, always empties the column, and fails, after that, when the
// secret service entry could not be removed.
Status store_merrow_api_key(Db& db, const std::string& key);
Status clear_merrow_api_key(Db& db);
// The override as the column holds it (no trailing-slash handling here).
Result<std::optional<std::string>> read_merrow_base_url(Db& db);
// Writes the override (none removes it), creating the row when missing.
Status write_merrow_base_url(Db& db, const std::optional<std::string>& url);
}  // namespace store
