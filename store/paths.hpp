#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace store {
// HOME/.local/share/Kestrin; computed, not created (the callers below create it owner-only). Fails with "No HOME env".
Result<std::string> tavik_app_data_dir();
// The application's log folder (created).
Result<std::string> tavik_logs_dir();

// The nearest directory at or above one of the starting paths (tried in order) that holds both
// "package.json" and "pnpm-workspace.yaml".
std::optional<std::string> find_dev_checkout_root(const std::vector<std::string>& starts);

// The data folder's "package-caches" folder (created, the data folder private): where the audio of
// a package in a folder that cannot be written is extracted.
Result<std::string> package_caches_dir();

// The data folder's "work-notes" folder, computed, not created: the notes of work under way
// (platform/work_notes.hpp), which make it when they first need it.
Result<std::string> work_notes_dir();

// The database file. A development build keeps it in "prisma" of the checkout it runs from;
// otherwise it lives in the application data directory. Its folder is created on every call.
// Fails with "Invalid path: " and the cause.
Result<std::string> resolve_db_path();

// Creates the file with owner-only access when it is missing; an existing one is left as it is.
Status create_private_file(const std::string& path);
// Makes the data folder owner-only (0700) and the database with its write-ahead log files 0600,
// for folders and files made before they were created that way.
void tighten_data_permissions();

// Refuses a transcript id that cannot serve as exactly one path component: empty, "." or "..",
// or holding a separator (or a NUL byte, which would cut the path short).
Status check_transcript_id(const std::string& id);

// The transcript's folder alone, created with its missing parents (no sub-folders).
// "Failed to create transcript dir: " and the cause.
Result<std::string> ensure_transcript_folder(const std::string& transcript_id);

// The transcript's working directory with its sub-folders, created on every call.
Result<std::string> get_transcript_dir(const std::string& transcript_id);

// Removes the transcript's folder when nothing but empty folders is left in it (work for a row
// that is gone made it again); a file anywhere in it keeps the folder and every folder above it.
void remove_transcript_folder_if_empty(const std::string& transcript_id);
}  // namespace store
