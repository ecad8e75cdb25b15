#include "package/playback_binding.hpp"

#include <fmt/format.h>

#include "package/document_location.hpp"
#include "package/package_build.hpp"
#include "package/package_audio.hpp"
#include "package/paths.hpp"
#include "platform/files.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "store/paths.hpp"

namespace tavik_package_audio {
namespace {
// The row's own audio that binding would hide: more channel files than the package holds, or one
// multichannel TRM recording, split by the page, beside a package without channel files.
bool own_audio_richer(const store::Transcript& row, const TavikPlaybackPaths& package,
                      const tavik_document::DocumentBinding& binding) {
    std::optional<platform::json> files;
    if (row.channel_files)
        if (auto parsed = platform::parse_json(*row.channel_files)) files = std::move(*parsed);
    if (tavik_package::channel_paths_to_encode(files, binding).size() > package.channelPaths.size()) return true;
    const auto& own = row.file_url;
    return package.channelPaths.empty() && own && platform::ends_with_ignoring_ascii_case(*own, ".trm") &&
           !tavik_package::inside_package_cache(*own) && platform::exists_following_links(*own);
}
// What the row plays now, in the shape a binding answers.
Result<TavikPlaybackPaths> current_playback(const store::Transcript& row, const std::string& package,
                                            const char* none = kPackageBeingWrittenText) {
    if (!row.file_url) return fail(none);
    TavikPlaybackPaths paths{package, *row.file_url, *row.file_url, {}, {}};
    std::optional<platform::json> files;
    if (row.channel_files)
        if (auto parsed = platform::parse_json(*row.channel_files); parsed && parsed->is_object()) files = std::move(*parsed);
    if (files) {
        if (auto mix = files->find("allMixPath"); mix != files->end() && mix->is_string()) paths.allMixPath = *mix;
        if (auto channels = files->find("channelPaths"); channels != files->end() && channels->is_array())
            for (const auto& c : *channels)
                if (c.is_string()) paths.channelPaths.push_back(c.get<std::string>());
    }
    paths.channelFilesJson =
        row.channel_files.value_or(channel_files_json(paths.allMixPath, paths.channelPaths, package, std::nullopt));
    return paths;
}
}  // namespace

Result<TavikPlaybackPaths> bind_transcript_playback_to_tavik_package(store::Db& db, const std::string& id,
                                                                     const std::string& package_path) {
    auto guard = package_locks().lock(package_path);
    return bind_transcript_playback_to_tavik_package_locked(db, id, package_path);
}

Result<TavikPlaybackPaths> bind_transcript_playback_to_tavik_package_locked(
    store::Db& db, const std::string& id, const std::string& package_path,
    const std::optional<tavik_document::DocumentIdentity>& expected) {
    auto extraction = TRY(extract_package_locked(package_path, expected));
    const auto& paths = extraction.paths;
    auto row = tavik_document::load_transcript(db, id);
    auto binding = TRY(tavik_document::document_binding_or_new(db, id));
    // A package written before the row gained its channels must not take them away: the row keeps
    // its own files and records only where its document is.
    if (row && own_audio_richer(*row, paths, binding)) {
        TRY_STATUS(tavik_document::set_tavik_document_path(db, id, package_path));
        platform::log::info(platform::log::tags::kAudio,
                            fmt::format("Transcript {} keeps its own audio: .tavik package {} holds fewer channels", id, package_path));
    } else {
        auto updated = db.execute(
            "UPDATE simple_zevuzoreduz SET file_url = ?2, channel_files = ?3, tavik_document_path = ?4 WHERE id = ?1", id,
            paths.primaryPath, paths.channelFilesJson, package_path);
        if (!updated) return fail("Failed to bind tavik playback paths: " + updated.error());
        platform::log::info(platform::log::tags::kAudio,
                            fmt::format("Bound transcript {} playback to .tavik package {} ({} channel(s))", id, package_path,
                                        paths.channelPaths.empty() ? 1 : paths.channelPaths.size()));
    }
    if (!row) return paths;  // no row: nothing to record
    binding.path = package_path;
    binding.bound = std::move(extraction.identity);
    binding.fingerprint = TRY(tavik_document::own_audio_fingerprint(db, id));
    TRY_STATUS(tavik_document::save_document_binding(db, id, binding));
    return paths;
}

Result<TavikPlaybackPaths> ensure_tavik_package_playback(const std::string& transcript_id) {
    auto db = TRY(store::open_db());
    auto row = TRY(tavik_document::load_transcript(db, transcript_id));
    auto path = TRY(tavik_document::document_path_for_transcript(db, row));
    if (!path) return fail("No .tavik document bound to this transcript");
    // The window waits for this answer: while a sync replaces the package and binds it, the row's
    // playback stands until that binding rewrites it.
    auto guard = package_locks().try_lock(*path);
    if (!guard) return current_playback(row, *path);
    // Another package at the path is no audio of this transcript: it plays what it played, and its
    // next sync keeps both documents.
    const auto binding = TRY(tavik_document::load_document_binding(db, transcript_id));
    const auto owner = TRY(tavik_document::document_ownership(row, binding, *path));
    if (owner == tavik_document::DocumentOwnership::Foreign) return current_playback(row, *path, kAnotherPackageText);
    std::optional<tavik_document::DocumentIdentity> expected;
    if (binding && binding->bound && owner == tavik_document::DocumentOwnership::Own) expected = binding->bound;
    return bind_transcript_playback_to_tavik_package_locked(db, transcript_id, *path, expected);
}
}  // namespace tavik_package_audio
