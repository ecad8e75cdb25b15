#pragma once
// Free-form text values under text keys (table `settings`) for things that belong to no
// transcript and no user setting. The store attaches no meaning to any key.
#include <optional>
#include <string>

#include "store/db.hpp"

namespace store {
// Creates the table when missing.
Status ensure_settings_table(Db& db);
// The value saved under the key, or nullopt when the key was never saved. A stored value that is
// not text (NULL included) fails with the store's text.
Result<std::optional<std::string>> get_setting(const std::string& key);
// Inserts or replaces the value under the key.
Status save_setting(const std::string& key, const std::string& value);
}  // namespace store
