#pragma once
// The credentials of the local user's settings row live in the desktop's secret service, one entry
// per column; the column itself holds NULL for every value this system writes. A read takes the
// entry and falls back to the column (rows written before the secret service held the value). No
// credential value ever reaches a log line or an error text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/secrets.hpp"
#include "store/db.hpp"

namespace store {
enum class Credential { ReplicateToken, HfToken, MerrowApiKey };

// The column (and entry) name: "replicateToken", "hfToken", "merrowApiKey".
const char* credential_column(Credential credential);

// The credential of an existing row whose column holds `column_value`. Without an entry the
// column's value is answered; a clear-text value found so is moved into the secret service and
// the column set to NULL. Without a secret service the column's value is answered as it is. A
// keyring that is locked or does not answer may hold the value: that fails ("Could not read
// {column} from the desktop's keyring: {why}"), never reads as none.
Result<std::optional<std::string>> resolve_credential(Db& db, Credential credential,
                                                      const std::optional<std::string>& column_value);

// What a reader of the credential sees now: the column's own value and the answered value, both
// none while the row of "local_user" does not exist (entries are read only while it does).
struct CurrentCredential {
    std::optional<std::string> column;
    std::optional<std::string> answer;
};
// Reads the column of the local user's row ("SELECT <column> FROM user_settings WHERE userId = ?1
// LIMIT 1") and resolves it. A column value that is not text fails with the store's text.
Result<CurrentCredential> current_credential(Db& db, Credential credential);

// What saving a credential came to: what the column is to hold, and, when the secret service could
// not take a changed value, its error (the column then keeps its present value; nothing changed).
struct SavedCredential {
    std::optional<std::string> column;
    std::optional<std::string> refused;
};

// Puts `value` into the secret service (no value removes the entry); the column is then to hold
// NULL. When there is no secret service, a value equal to the column's or to what the reader
// already sees (`current`, asked only then) is no change: the column keeps its present value. Any
// other value, and any value while the keyring is locked or does not answer, is refused.
Result<SavedCredential> try_save_credential(Db& db, Credential credential, const std::optional<std::string>& value,
                                            const std::function<Result<CurrentCredential>()>& current);
// The same, a refusal being the failure (nothing may then be written).
Result<std::optional<std::string>> save_credential(Db& db, Credential credential,
                                                   const std::optional<std::string>& value,
                                                   const std::function<Result<CurrentCredential>()>& current);

// Credential saves that are taken back unless kept: each save remembers the entry it replaced, and
// the destructor of saves not kept puts those entries back (removing entries that did not exist),
// so a row write that fails after them leaves the credentials as they were.
class CredentialSaves {
public:
    explicit CredentialSaves(Db& db) : db_(db) {}
    ~CredentialSaves();
    CredentialSaves(const CredentialSaves&) = delete;
    CredentialSaves& operator=(const CredentialSaves&) = delete;

    // As try_save_credential.
    Result<SavedCredential> save(Credential credential, const std::optional<std::string>& value,
                                 const std::function<Result<CurrentCredential>()>& current);
    void keep() { kept_ = true; }

private:
    struct Replaced {
        platform::secrets::EntryKey key;
        std::string label;
        std::optional<std::string> previous;
    };
    Db& db_;
    std::vector<Replaced> replaced_;
    bool kept_ = false;
};

// Whether the secret service would take a credential now (answering, its keyring unlocked or
// unlocked through its prompt); why not otherwise.
platform::secrets::Outcome<void> check_credential_store();

// Removes the credential's entry, a locked one too (through the prompt); an entry that does not
// exist is no failure.
platform::secrets::Outcome<void> remove_credential_entry(Db& db, Credential credential);

// Removes the local user's credential entries of the database at `db_path`; entries that do not
// exist are passed over. The first failure ends it.
Status delete_user_credentials(const std::string& db_path);
}  // namespace store
