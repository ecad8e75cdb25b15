#include "store/credentials.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/secrets.hpp"
#include "platform/text.hpp"

namespace store {
namespace {
constexpr const char* kUserId = "local_user";

struct CredentialColumn {
    Credential credential;
    const char* column;
    const char* select_sql;
    // Empties the column after its value moved into the secret service; the condition on the old
    // value leaves a value written meanwhile alone.
    const char* clear_moved_sql;
};
constexpr CredentialColumn kCredentials[] = {
    {Credential::ReplicateToken, "replicateToken", "SELECT replicateToken FROM user_settings WHERE userId = ?1 LIMIT 1",
     "UPDATE user_settings SET replicateToken = NULL WHERE userId = ?1 AND replicateToken = ?2"},
    {Credential::HfToken, "hfToken", "SELECT hfToken FROM user_settings WHERE userId = ?1 LIMIT 1",
     "UPDATE user_settings SET hfToken = NULL WHERE userId = ?1 AND hfToken = ?2"},
    {Credential::MerrowApiKey, "merrowApiKey", "SELECT merrowApiKey FROM user_settings WHERE userId = ?1 LIMIT 1",
     "UPDATE user_settings SET merrowApiKey = NULL WHERE userId = ?1 AND merrowApiKey = ?2"},
};

const CredentialColumn& column_of(Credential credential) {
    for (const auto& c : kCredentials)
        if (c.credential == credential) return c;
    return kCredentials[0];
}

// Entries carry the database file too, so a development database and the installed one (or a
// test's) never share or clear each other's credentials.
platform::secrets::EntryKey entry_key(const std::string& db_path, Credential credential) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(db_path, ec);
    return {"app.kestrin.Credential",
            {{"application", "Kestrin"},
             {"user", kUserId},
             {"column", credential_column(credential)},
             {"database", ec ? db_path : canonical.string()}}};
}

platform::secrets::EntryKey entry_key(Db& db, Credential credential) {
    const char* path = sqlite3_db_filename(db.raw(), "main");
    return entry_key(path ? path : "", credential);
}

std::string entry_label(Credential credential) {
    return fmt::format("Kestrin {} ({})", credential_column(credential), kUserId);
}

// A key as pasted, without the white space around it; a control character inside it (which would
// end a header line on the wire) or bytes that are not UTF-8 text make it no key.
Result<std::string> key_text(Credential credential, std::string_view value) {
    const std::string_view trimmed = platform::trim_white_space(value);
    if (!platform::is_valid_utf8(trimmed)) return fail(fmt::format("{} is not UTF-8 text", credential_column(credential)));
    if (std::ranges::any_of(trimmed, [](char b) { return (b >= 0 && b < 0x20) || b == 0x7F; }))
        return fail(fmt::format("{} holds a control character", credential_column(credential)));
    return std::string(trimmed);
}

Result<std::optional<std::string>> optional_key_text(Credential credential, const std::optional<std::string>& value) {
    if (!value) return std::optional<std::string>();
    return std::optional<std::string>(TRY(key_text(credential, *value)));
}

// A keyring that is there but locked or silent may hold the value: nothing may be taken for none.
bool may_hold_the_value(const platform::secrets::Error& error) {
    return error.kind != platform::secrets::Error::Kind::Unreachable;
}

// The column of the local user's row; none (the outer optional) while the row does not exist.
Result<std::optional<std::optional<std::string>>> local_user_column(Db& db, Credential credential) {
    auto st = TRY(db.prepare(column_of(credential).select_sql));
    TRY_STATUS(st.bind(1, kUserId));
    if (!TRY(st.step())) return std::optional<std::optional<std::string>>();
    return std::optional<std::optional<std::string>>(TRY(st.opt_text(0)));
}

Result<std::optional<std::string>> column_value(Db& db, Credential credential) {
    return TRY(local_user_column(db, credential)).value_or(std::nullopt);
}
}  // namespace

const char* credential_column(Credential credential) { return column_of(credential).column; }

Result<std::optional<std::string>> resolve_credential(Db& db, Credential credential,
                                                      const std::optional<std::string>& column_value) {
    const auto key = entry_key(db, credential);
    auto entry = platform::secrets::read(key);
    if (!entry && may_hold_the_value(entry.error()))
        return fail(fmt::format("Could not read {} from the desktop's keyring: {}", credential_column(credential),
                                entry.error().text));
    if (entry && *entry) {
        auto text = key_text(credential, **entry);
        if (!text) return fail(fmt::format("Could not read {} from the desktop's keyring: {}", credential_column(credential), text.error()));
        return std::optional<std::string>(std::move(*text));
    }
    if (!entry || !column_value) return optional_key_text(credential, column_value);
    // A clear-text value from before the secret service held it: move it there.
    if (auto stored = platform::secrets::store(key, entry_label(credential), *column_value); !stored) {
        platform::log::warn(fmt::format("Could not move {} into the secret service: {}", credential_column(credential),
                                        stored.error().text));
    } else if (auto cleared = db.execute(column_of(credential).clear_moved_sql, kUserId, *column_value); !cleared) {
        platform::log::warn(fmt::format("Could not clear the moved {} column: {}", credential_column(credential),
                                        cleared.error()));
    }
    return optional_key_text(credential, column_value);
}

Result<CurrentCredential> current_credential(Db& db, Credential credential) {
    const auto column = TRY(local_user_column(db, credential));
    if (!column) return CurrentCredential{};
    auto answer = TRY(resolve_credential(db, credential, *column));
    return CurrentCredential{*column, std::move(answer)};
}

Result<SavedCredential> try_save_credential(Db& db, Credential credential, const std::optional<std::string>& given,
                                            const std::function<Result<CurrentCredential>()>& current) {
    const std::optional<std::string> value = TRY(optional_key_text(credential, given));
    const auto key = entry_key(db, credential);
    auto saved = value ? platform::secrets::store(key, entry_label(credential), *value) : platform::secrets::remove(key);
    if (saved) return SavedCredential{};
    // Whatever the keyring holds cannot be known: the value is not taken, the column kept.
    if (may_hold_the_value(saved.error())) return SavedCredential{TRY(column_value(db, credential)), saved.error().text};
    // No change to what is stored, or to what the reader sees: nothing needs the secret service.
    CurrentCredential now = TRY(current());
    if (now.column == value || now.answer == value) return SavedCredential{now.column, std::nullopt};
    return SavedCredential{now.column, saved.error().text};
}

Result<std::optional<std::string>> save_credential(Db& db, Credential credential,
                                                   const std::optional<std::string>& value,
                                                   const std::function<Result<CurrentCredential>()>& current) {
    SavedCredential saved = TRY(try_save_credential(db, credential, value, current));
    if (!saved.refused) return saved.column;
    const char* column = credential_column(credential);
    std::string what = value ? fmt::format("save {} in", column) : fmt::format("remove {} from", column);
    return fail(fmt::format("Could not {} the secret service, so nothing was saved ({})", what, *saved.refused));
}

Result<SavedCredential> CredentialSaves::save(Credential credential, const std::optional<std::string>& value,
                                              const std::function<Result<CurrentCredential>()>& current) {
    const auto key = entry_key(db_, credential);
    // Unreadable: the secret service cannot be reached, so the save below changes nothing either;
    // locked or silent, it takes nothing now (and is not asked twice).
    auto previous = platform::secrets::read(key);
    if (!previous && may_hold_the_value(previous.error()))
        return SavedCredential{TRY(column_value(db_, credential)), previous.error().text};
    SavedCredential saved = TRY(try_save_credential(db_, credential, value, current));
    if (previous && !saved.refused) replaced_.push_back({key, entry_label(credential), *previous});
    return saved;
}

CredentialSaves::~CredentialSaves() {
    if (kept_) return;
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
        auto undone = it->previous ? platform::secrets::store(it->key, it->label, *it->previous)
                                   : platform::secrets::remove(it->key);
        if (!undone) platform::log::warn("Could not restore a credential in the secret service: " + undone.error().text);
    }
}

platform::secrets::Outcome<void> check_credential_store() { return platform::secrets::check_writable(); }

platform::secrets::Outcome<void> remove_credential_entry(Db& db, Credential credential) {
    return platform::secrets::remove(entry_key(db, credential));
}

Status delete_user_credentials(const std::string& db_path) {
    for (const auto& c : kCredentials)
        if (auto removed = platform::secrets::remove(entry_key(db_path, c.credential)); !removed)
            return fail(removed.error().text);
    return {};
}
}  // namespace store
