/*
 * Moves a transcript to a free document path and, where the cache folder may go along, renames
 * that folder and rewrites the stored paths under it. keep_both_documents picks the name and loads
 * the binding, then asks plays_own_audio_from and cache_shared whether the folder may move. If so,
 * move_cache renames it and updates the row and its audio chunks. The new document path is stored
 * last, in the row and then in the binding, and any failing step ends the run before the ones
 * after it.
 */
#include "package/keep_both.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>

#include "package/document_identity.hpp"
#include "package/document_location.hpp"
#include "package/paths.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "store/audio_chunks.hpp"

namespace tavik_document {
namespace {
using platform::json;

// `text` with the folder `from` at its start replaced by `to`; none when it does not start there.
std::optional<std::string> moved_path(const std::string& text, const std::string& from, const std::string& to) {
    // The added slash keeps a sibling with the same beginning out: for `from` "/c/a",
    // "/c/a/x.flac" matches and "/c/ab/x.flac" does not.
    if (!text.starts_with(from + "/")) return std::nullopt;
    // Cuts only the folder, so the slash stays with the rest: "/c/a/x.flac" moved to "/c/b"
    // becomes "/c/b" + "/x.flac".
    return to + text.substr(from.size());
}

// Recurses through arrays and object values at any depth, so a path is moved wherever the JSON
// holds it; object keys stay as they are.
void repoint_strings(json& value, const std::string& from, const std::string& to) {
    if (value.is_string()) {
        if (auto moved = moved_path(value.get<std::string>(), from, to)) value = *moved;
    } else if (value.is_array() || value.is_object()) {
        for (auto& item : value) repoint_strings(item, from, to);
    }
}

std::optional<std::string> repointed(const std::optional<std::string>& text, const std::string& from, const std::string& to) {
    if (!text) return text;
    return moved_path(*text, from, to).value_or(*text);
}

std::optional<std::string> repointed_files(const std::optional<std::string>& channel_files, const std::string& from,
                                           const std::string& to) {
    if (!channel_files) return channel_files;
    auto parsed = platform::parse_json(*channel_files);
    // Text that does not parse goes back as it was, so the update never loses it.
    if (!parsed) return channel_files;
    repoint_strings(*parsed, from, to);
    return platform::dump_json(*parsed);
}

// Whether another transcript plays from the cache folder too.
Result<bool> cache_shared(store::Db& db, const std::string& id, const std::string& cache) {
    // Compares a prefix by length instead of using LIKE, so "%" and "_" in a folder name stand for
    // themselves.
    auto st = TRY(db.prepare("SELECT 1 FROM simple_zevuzoreduz WHERE id <> ?1 AND (substr(file_url, 1, length(?2)) = ?2 OR "
                             "instr(channel_files, ?3) > 0) LIMIT 1"));
    // Dumping adds the JSON escapes and two outer quotes, which the substr below strips: a folder
    // a"b is searched for as a\"b/.
    const std::string quoted = platform::dump_json(json(cache + "/"));  // as the folder stands inside the JSON text
    TRY_STATUS(st.bind_all(id, cache + "/", quoted.substr(1, quoted.size() - 2)));
    return st.step();
}

// The row plays from the cache folder, and what it plays there is its bound package's audio: a
// folder reached through a link pointed elsewhere since holds another's and stays.
bool plays_own_audio_from(const store::Transcript& row, const std::optional<DocumentBinding>& binding, const std::string& cache) {
    std::vector<std::string> played;
    auto take = [&](const std::optional<std::string>& path) {
        if (path && path->starts_with(cache + "/")) played.push_back(*path);
    };
    take(row.file_url);
    take(row.source_file_path);
    if (row.channel_files)
        if (auto files = platform::parse_json(*row.channel_files); files && files->is_object())
            if (auto channels = files->find("channelPaths"); channels != files->end() && channels->is_array())
                for (const auto& c : *channels)
                    if (c.is_string()) take(c.get<std::string>());
    // all_of is true for an empty list, so the first test is what refuses a row that plays nothing
    // from the folder. One unverified path is enough to keep the folder in place.
    return !played.empty() && std::all_of(played.begin(), played.end(), [&](const std::string& p) { return verified_by_binding(binding, p); });
}

Status move_cache(store::Db& db, const store::Transcript& row, const std::string& from, const std::string& to) {
    // Read before the move: the chunk read drops rows whose file it cannot find.
    auto chunks = TRY(store::get_audio_chunks(row.id));
    // Zero means success. On an error the row still holds its old paths, which match the folder
    // that stayed.
    if (const int err = platform::rename_no_replace(from, to))
        return fail("Failed to move the .tavik audio cache aside: " + platform::os_error_text(err));
    auto updated = db.execute("UPDATE simple_zevuzoreduz SET file_url = ?2, source_file_path = ?3, channel_files = ?4 WHERE id = ?1",
                              row.id, repointed(row.file_url, from, to), repointed(row.source_file_path, from, to),
                              repointed_files(row.channel_files, from, to));
    if (!updated) return fail("Failed to move the .tavik audio cache aside: " + updated.error());
    std::vector<store::AudioChunkInsert> moved;
    for (const auto& c : chunks)
        moved.push_back({c.channelIndex, c.chunkIndex, moved_path(c.filePath, from, to).value_or(c.filePath), c.globalStartSec,
                         c.globalEndSec, c.durationSec, c.sourceFile});
    if (!chunks.empty()) TRY_STATUS(store::save_audio_chunks(db, row.id, moved));
    return {};
}
}  // namespace

Result<std::string> keep_both_documents(store::Db& db, const store::Transcript& row, const std::string& path) {
    const std::string moved = TRY(free_document_path(db, path, row.id));
    const auto from = tavik_package::package_cache_dir(path), to = tavik_package::package_cache_dir(moved);
    auto binding = TRY(load_document_binding(db, row.id));
    // The database query comes last and runs only when the cheaper tests pass. If any test fails,
    // the folder and the audio paths stay, and just the document path changes below.
    if (from && to && platform::exists_following_links(*from) && plays_own_audio_from(row, binding, *from) &&
        !TRY(cache_shared(db, row.id, *from)))
        TRY_STATUS(move_cache(db, row, *from, *to));
    TRY_STATUS(set_tavik_document_path(db, row.id, moved));
    // Only the path of the loaded binding is changed, so its other values are saved back as they
    // were; a transcript without a binding gets none.
    if (binding) {
        binding->path = moved;
        TRY_STATUS(save_document_binding(db, row.id, *binding));
    }
    platform::log::info(platform::log::tags::kSync,
                        fmt::format("Another package stands at {}: transcript {} keeps its own document as {}", path, row.id, moved));
    return moved;
}
}  // namespace tavik_document
