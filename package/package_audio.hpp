#pragma once
// A package's audio: every readable channel as a mono FLAC plus their joined master, or one FLAC
// of the mixed file or of the source audio; encoded by ffmpeg as a direct child, no gate permit,
// no time limit.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "package/document_identity.hpp"
#include "package/manifest.hpp"
#include "package/package_files.hpp"
#include "platform/json.hpp"

namespace tavik_package {
struct PreparedAudio {
    std::vector<TavikPackageAsset> assets;
    std::string primary_entry;
    TavikPackageAudioFormat format;
};

// Runs ffmpeg from PATH with `args` and waits: "Failed to run ffmpeg: …", "ffmpeg failed: {stderr,
// trimmed}", or "ffmpeg exited with {status}" when stderr is blank. Output is ignored on success.
Status run_ffmpeg(const std::vector<std::string>& args);

// One file as 16-bit FLAC at level 8; "Invalid output path" for a path that is not UTF-8.
Status encode_to_flac(const std::string& input, const std::filesystem::path& output);

// The channel files a package is made of: those of `channel_files` outside any package's cache
// folder, or, when more of them are the cache's copies of the bound package's audio (their sizes
// and CRC-32s among its entries), those copies. A sync never makes the audio poorer than what the
// transcript plays.
std::vector<std::string> channel_paths_to_encode(const std::optional<platform::json>& channel_files,
                                                 const std::optional<tavik_document::DocumentBinding>& binding);

// Encodes into `working_dir` (created) the channel files of channel_paths_to_encode, or the mixed
// file, or the source audio. Other paths inside a package's cache folder count only when nothing
// else is left: they hold an older copy of a package's audio.
Result<PreparedAudio> prepare_flac_package_audio(const std::optional<platform::json>& channel_files,
                                                 const std::string& source_audio,
                                                 const std::filesystem::path& working_dir, const std::string& stem,
                                                 const std::optional<tavik_document::DocumentBinding>& binding = std::nullopt);

// The asset's encoded working file as entry content (streamed when the package is written);
// "Failed to read encoded FLAC {path}: …" when it cannot be opened.
Result<tavik_document::EntryContent> asset_working_file(const std::filesystem::path& working_dir,
                                                        const TavikPackageAsset& asset);
}  // namespace tavik_package
