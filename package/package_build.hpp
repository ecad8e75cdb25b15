#pragma once
// Every entry of one package, built in memory (audio as working files): the views, the launchers,
// the README and format description, the transcript and manifest, and the audio, freshly encoded
// or, while the package is the transcript's own and its audio fingerprint unchanged, left for the
// writer to carry over.
#include <optional>
#include <string>
#include <vector>

#include "package/document_identity.hpp"
#include "package/manifest.hpp"
#include "package/package_files.hpp"
#include "package/transcript_payload.hpp"
#include "store/audio_chunks.hpp"
#include "store/db.hpp"
#include "store/transcript.hpp"

namespace tavik_document {
// `existing_path`: the transcript's own package at the document's path, none when there is none or
// it is another's. `binding` gives the document id written and what the last binding recorded;
// without `carry_audio` the audio is encoded afresh whatever the fingerprint says. A payload whose
// "transcript.json" its reader would refuse fails first, with transcript_json_within_bounds' text.
Result<PackageBuildResult> build_package_files(const store::Transcript& row, const TavikPackageTranscriptPayload& payload,
                                               const std::optional<std::string>& existing_path, store::Db& db,
                                               const std::string& source_audio, const std::string& fingerprint,
                                               const DocumentBinding& binding = {}, bool carry_audio = true);

struct ViewInputs {
    std::string title;
    std::string primary_entry;
    std::string vtt;
    std::string srt;
    std::string docx;
    std::string source_audio;
    std::string fingerprint;
    std::string created_at;
    std::string updated_at;
    tavik_package::TavikPackageAudioFormat format;
    std::vector<tavik_package::TavikPackageAsset> assets;
    std::optional<std::string> document_id;
    std::string transcript_json;  // checked against the reader's bounds
};
// Adds the entries that do not depend on how the audio was obtained.
void append_static_and_views(PackageFiles& files, ViewInputs in);

// The manifest of the package at `path`: none when nothing is there, it is no ZIP archive or has
// no "manifest.json"; "Failed to open .tavik: …", "Invalid .tavik package: …", "Failed to read
// manifest.json: …", "Invalid manifest.json: …".
Result<std::optional<tavik_package::TavikPackageManifest>> read_manifest_from_zip(const std::string& path);

// The audio files the fingerprint covers: source path, file URL, channel paths, chunk files, in
// first-seen order, each existing and taken once; none inside a package's cache folder.
std::vector<std::string> collect_audio_asset_paths(const store::Transcript& row,
                                                   const std::vector<store::AudioChunkRow>& chunks);
// SipHash-1-3 (zero key) of each path with its size and modification time, in lower-case hex.
std::string compute_audio_fingerprint(const store::Transcript& row, const std::vector<store::AudioChunkRow>& chunks);
// The fingerprint of the transcript's row and chunks as the store holds them now.
Result<std::string> own_audio_fingerprint(store::Db& db, const std::string& transcript_id);
}  // namespace tavik_document
