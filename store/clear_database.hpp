#pragma once
#include "platform/result.hpp"

namespace store {
// Deletes the database file with its write-ahead log and shared-memory file, removes the local
// user's credentials from the secret service, and creates the empty schema again. Files outside
// the database are left alone. Deletions before a failure stay done.
Status clear_local_database();
}  // namespace store
