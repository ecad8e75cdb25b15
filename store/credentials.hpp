#pragma once
// The credentials of the local user's settings row live in the desktop's secret service, one entry
// per column; the column itself holds NULL for every value this system writes. A read takes the
// entry and falls back to the column (rows written before the secret service held the value). No
// credential value ever reaches a log line or an error text.
#include <functional>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "store/db.hpp"

namespace store {
enum class Credential { ReplicateToken, HfToken, MerrowApiKey };

// The column (and entry) name: "replicateToken", "hfToken", "merrowApiKey".
const char* credential_column(Credential credential);

// The credential of an existing row whose column holds `column_value`. Without an entry the
// column's value is answered; a clear-text value found so is moved into the secret service and
// the column set to NULL. An unreachable secret service leaves the column as it is.
std::optional<std::string> resolve_credential(Db& db, Credential credential,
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

// Puts `value` into the secret service (no value removes the entry) and answers what the column is
// to hold: NULL. When the secret service cannot take it, a value equal to the column's or to what
// the reader already sees (`current`, asked only then) is no change: the column keeps its present
// value. Any other value fails with a text naming the column, and nothing may be written.
Result<std::optional<std::string>> save_credential(Db& db, Credential credential,
                                                   const std::optional<std::string>& value,
                                                   const std::function<Result<CurrentCredential>()>& current);

// Removes the local user's credential entries of the database at `db_path`; entries that do not
// exist are passed over. The first failure ends it.
Status delete_user_credentials(const std::string& db_path);
}  // namespace store
