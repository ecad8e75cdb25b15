#pragma once
// Free-form text values under text keys (table `settings`) for things that belong to no user
// setting. The store attaches no meaning to any key but one: the editor's journal of a
// transcript's unsaved words, which goes with the transcript and is no row once cleared.
#include <optional>
#include <string>
#include <string_view>

#include "store/db.hpp"

namespace store {
// Creates the table when missing.
Status ensure_settings_table(Db& db);
// The value saved under the key, or nullopt when the key was never saved. A stored value that is
// not text (NULL included) fails with the store's text.
Result<std::optional<std::string>> get_setting(const std::string& key);
// Inserts or replaces the value under the key; an empty journal of unsaved words deletes its row.
Status save_setting(const std::string& key, const std::string& value);

// Whether the file system that holds the database at `path` has no room left.
bool data_disk_full(const std::string& path);

// The key of the journal of a transcript's words that wait for their save.
std::string unsaved_words_key(std::string_view transcript_id);
}  // namespace store
