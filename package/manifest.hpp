#pragma once
// The package's index, "manifest.json": six records, their pretty JSON text (keys in declared
// order; which keys are left out when empty is fixed per key) and the reader of that text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace tavik_package {
struct TavikPackageSpecRef {
    std::string name;
    std::string url;
};

struct TavikPackageViews {
    std::string subtitlesVtt;
    std::string subtitlesSrt;
    std::string document;
    std::string player;
};

struct TavikPackageAudioFormat {
    std::string codec;
    std::int32_t channels = 0;
    std::optional<std::string> channelLayout;    // left out when none
    std::string primaryEntry;
    std::vector<std::string> perChannelEntries;  // left out when empty
};

struct TavikPackageAsset {
    std::string originalPath;
    std::string entryPath;
    std::string fileName;
};

struct TavikRecommendedApplication {
    std::string id;
    std::string name;
    std::string role;
    std::string rank;
    std::vector<std::string> platforms;
    std::string opens;
    // Each left out when none.
    std::optional<std::string> installUrl;
    std::optional<std::string> bundleId;
    std::optional<std::string> executable;
    std::optional<std::string> launcherScript;
};

struct TavikPackageManifest {
    std::string kind;
    std::optional<std::string> formatVersion;
    std::int32_t version = 0;
    std::string createdAt;
    std::optional<TavikPackageSpecRef> spec;
    std::optional<std::string> primaryAudioEntry;
    std::optional<std::string> primaryAudioOriginalPath;
    std::optional<TavikPackageViews> views;
    std::optional<TavikPackageAudioFormat> audioFormat;
    std::vector<TavikRecommendedApplication> recommendedApplications;  // left out when empty
    std::vector<TavikPackageAsset> assets;
    std::optional<std::string> updatedAt;         // left out when none
    std::optional<std::string> audioFingerprint;  // left out when none
    // The transcript that writes the package: minted at its first write and kept by every later
    // one. Left out when none (packages of older versions have none).
    std::optional<std::string> documentId;
};

// The manifest of one package write: schema 2 of format 2.3.0, the four views, the four
// recommended applications (VLC opens the primary audio entry) and the given values.
TavikPackageManifest build_v2_manifest_with_meta(std::string created_at, std::optional<std::string> updated_at,
                                                 std::optional<std::string> audio_fingerprint,
                                                 std::optional<std::string> source_path, std::string primary_entry,
                                                 TavikPackageAudioFormat audio_format,
                                                 std::vector<TavikPackageAsset> assets);

// The entry that plays by default: the named primary audio, or, in a package written before
// manifests named one, "audio/mix.flac" when it is an asset, else the first asset; none without.
std::optional<std::string> primary_audio_entry(const TavikPackageManifest& manifest);

// The bytes of "manifest.json". Writing cannot fail: invalid UTF-8 in a text is replaced.
std::string manifest_to_json(const TavikPackageManifest& manifest);

// Reads the text of "manifest.json": exactly one object; the reader's message with its place on
// failure.
Result<TavikPackageManifest> manifest_from_json(std::string_view text);

// The largest "manifest.json" read: a manifest lists at most a few dozen assets with their paths,
// so a larger entry is no manifest of a package and is refused before it is parsed.
inline constexpr std::uint64_t kManifestLimit = 1u << 20;
}  // namespace tavik_package
