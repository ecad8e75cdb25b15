#include "store/clear_database.hpp"

#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "store/audio_chunks.hpp"
#include "store/credentials.hpp"
#include "store/paths.hpp"
#include "store/schema.hpp"
#include "store/user_settings.hpp"

namespace store {
namespace {
namespace fs = std::filesystem;

// The database file, then its write-ahead log and its shared-memory file.
std::vector<fs::path> database_files(const std::string& db_path) {
    fs::path db(db_path);
    return {db, fs::path(db).replace_extension(".db-wal"), fs::path(db).replace_extension(".db-shm")};
}

Status delete_if_present(const fs::path& path) {
    if (!platform::exists_following_links(path)) return {};
    if (::unlink(path.c_str()) != 0) return fail(fmt::format("Failed to delete {}: {}", path.string(), platform::os_error_text(errno)));
    return {};
}

Status create_empty_schema() {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_user_settings_table(db));
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    TRY_STATUS(db.exec_batch(kWaveformPeaksTableBatch));
    TRY_STATUS(db.exec_batch(kAudioChunksTableBatch));
    return {};
}
}  // namespace

Result<std::optional<std::string>> clear_local_database() {
    const std::string db_path = TRY(resolve_db_path());
    for (const auto& path : database_files(db_path)) TRY_STATUS(delete_if_present(path));
    // The database is gone whatever the secret service says, so the empty schema is made even when
    // the credentials could not be removed; that is said afterwards, so that nobody takes
    // credentials that are still stored for removed ones.
    Status credentials = delete_user_credentials(db_path);
    TRY_STATUS(create_empty_schema());
    if (!credentials)
        return "The local database was cleared, but the stored credentials could not be removed from the desktop's "
               "keyring (secret service): " + credentials.error();
    return std::optional<std::string>();
}
}  // namespace store
