#pragma once
// Binding a transcript's playback to its package: the package's audio extracted
// (package_playback.hpp), the row's playback columns pointed at it and the binding recorded; the
// row keeps its own audio where the package holds less of it.
#include <optional>
#include <string>

#include "package/document_identity.hpp"
#include "package/package_playback.hpp"
#include "store/db.hpp"

namespace tavik_package_audio {
// Extracts and points the row's file_url, channel_files and tavik_document_path at the package,
// and records what the package holds as the transcript's binding.
Result<TavikPlaybackPaths> bind_transcript_playback_to_tavik_package(store::Db& db, const std::string& id,
                                                                     const std::string& package_path);
// The same for a caller that holds the package's lock already.
// With `expected`, only the package of that identity is bound.
Result<TavikPlaybackPaths> bind_transcript_playback_to_tavik_package_locked(
    store::Db& db, const std::string& id, const std::string& package_path,
    const std::optional<tavik_document::DocumentIdentity>& expected = std::nullopt);

inline constexpr const char* kPackageBeingWrittenText = "The .tavik document is being written and no audio is bound yet";
inline constexpr const char* kAnotherPackageText = "Another package stands at the .tavik document's path and no audio is bound yet";

// The command's body: the transcript's resolved document, bound when it is the transcript's own.
// "No .tavik document bound to this transcript". Never waits for a sync: while one holds the
// package's lock, or when another package stands at the path, the row's current playback is the
// answer (kPackageBeingWrittenText, or kAnotherPackageText, when it has none).
Result<TavikPlaybackPaths> ensure_tavik_package_playback(const std::string& transcript_id);
}  // namespace tavik_package_audio
