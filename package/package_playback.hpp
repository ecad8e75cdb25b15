#pragma once
// A package's audio for playback: its audio entries extracted into the hidden cache folder beside
// it and the playable paths worked out from the manifest (binding a transcript's playback to them
// is playback_binding.hpp's). A package is outside input (it opens by double-click): names, links
// and sizes in it are checked before anything is written.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

#include "package/document_identity.hpp"
#include "package/manifest.hpp"
#include "platform/json.hpp"
#include "platform/keyed_mutex.hpp"
#include "store/db.hpp"

namespace tavik_package_audio {
struct TavikPlaybackPaths {
    std::string tavikPath;
    std::string primaryPath;
    std::string allMixPath;
    std::vector<std::string> channelPaths;
    std::string channelFilesJson;
};
platform::ordered_json playback_paths_json(const TavikPlaybackPaths& paths);
// The member of a binding's channel-files JSON that holds the package's audio fingerprint.
inline constexpr const char* kBoundAudioFingerprintKey = "tavikAudioFingerprint";

// One lock per package path: every extraction of a package and its writes take it, so two never
// write one cache file together.
platform::KeyedMutex& package_locks();

// The largest audio entry extracted; a bigger one, or one that inflates past its declared size,
// is refused.
inline constexpr std::uint64_t kMaxExtractedEntryBytes = 16ull << 30;
// What a manifest may ask of one extraction, checked on the declared sizes before anything is
// written: at most this many assets (a four-channel recorder gives five) ...
inline constexpr std::size_t kMaxPackageAssets = 64;
// ... inflating to at most this many times the package's size (FLAC barely deflates) and fitting
// the free space of the cache folder's disk. A failed extraction removes what it wrote.
inline constexpr std::uint64_t kMaxInflationRatio = 32;
// The size bounds: `total` the declared bytes of every entry to extract, `to_write` those of the
// entries not cached yet.
Status check_extraction_size(std::uint64_t total, std::uint64_t to_write, std::uint64_t package_bytes,
                             std::uint64_t free_bytes);

// The CRC-32 of a regular file (no link), remembered while the file keeps its identity, size and
// time; none when it cannot be read.
std::optional<std::uint32_t> file_crc32(const std::string& path);

inline constexpr const char* kNotTheBoundPackageText = "The .tavik document was replaced by another package";

struct Extraction {
    TavikPlaybackPaths paths;
    tavik_document::DocumentIdentity identity;
};
// Extracts the package's audio into its cache folder; with `expected`, only when the package is
// that one (kNotTheBoundPackageText, and nothing written, otherwise). The caller holds the
// package's lock.
Result<Extraction> extract_package_locked(const std::string& package_path,
                                          const std::optional<tavik_document::DocumentIdentity>& expected);

// Extracts under the package's lock (see extract_package_locked).
Result<TavikPlaybackPaths> extract_tavik_package_audio(const std::string& package_path);
// The same for a caller that holds the package's lock already.
Result<TavikPlaybackPaths> extract_tavik_package_audio_locked(const std::string& package_path);

Result<tavik_package::TavikPackageManifest> read_manifest_from_archive(zip_t* archive);

// The channel-files JSON of playback from a package, with the package's audio fingerprint at
// binding time (when known), so a sync can tell the package it bound from another one copied to the
// same path later.
std::string channel_files_json(const std::string& mix, const std::vector<std::string>& channels, const std::string& package,
                               const std::optional<std::string>& fingerprint);

// entry path -> extracted file.
using ExtractionMap = std::map<std::string, std::string>;
Result<TavikPlaybackPaths> build_playback_paths(const std::string& package_path,
                                                const tavik_package::TavikPackageManifest& manifest,
                                                const ExtractionMap& extracted);

}  // namespace tavik_package_audio
