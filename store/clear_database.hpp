#pragma once
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace store {
// Deletes the database file with its write-ahead log and shared-memory file, removes the local
// user's credentials from the secret service, and creates the empty schema again. Files outside
// the database are left alone. Deletions before a failure stay done. Credentials that could not be
// removed do not make it a failure (the database is gone all the same): the answer is then the
// warning that says so.
Result<std::optional<std::string>> clear_local_database();
}  // namespace store
