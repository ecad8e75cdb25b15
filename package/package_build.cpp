/*
 * Assembles the entries of one package and decides whether the audio of the package already there
 * can be kept. build_package_files renders the transcript as subtitles, a Word document and JSON,
 * reads the earlier manifest, then either keeps that package's audio details or encodes anew.
 * append_static_and_views turns the collected ViewInputs into the remaining entries, with the
 * manifest last. The decision rests on a fingerprint of the audio files' paths, sizes and times,
 * so it matches only while the same files are listed in the same order.
 */
#include "package/package_build.hpp"

#include <filesystem>
#include <fmt/format.h>
#include <set>
#include <sys/stat.h>

#include "desktop/docx_writer.hpp"
#include "desktop/export_word_settings.hpp"
#include "package/document_location.hpp"
#include "package/entry_paths.hpp"
#include "package/format_description.hpp"
#include "package/package_audio.hpp"
#include "package/package_playback.hpp"
#include "package/paths.hpp"
#include "package/speaker_names.hpp"
#include "package/static_views.hpp"
#include "package/subtitles.hpp"
#include "package/word_view.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/siphash.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/audio_chunks.hpp"

namespace tavik_document {
namespace fs = std::filesystem;
using namespace tavik_package;

namespace {

std::optional<platform::json> parsed_channel_files(const store::Transcript& row) {
    if (!row.channel_files) return std::nullopt;
    auto parsed = platform::parse_json(*row.channel_files);
    return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
}

// The previous package's primary audio entry when its audio is carried over: the package is the
// transcript's own (the caller passes no other) and the row's own audio outside the cache is as
// it was when that package was bound. A binding from before identities were recorded compares
// with the manifest's fingerprint.
std::optional<std::string> reusable_primary(const std::optional<TavikPackageManifest>& previous, const std::string& fingerprint,
                                            const std::optional<DocumentBinding>& binding) {
    if (!previous) return std::nullopt;
    // After an import the binding's fingerprint was computed from the local row, while the
    // manifest still carries the one its maker wrote, so the binding's goes first.
    const std::optional<std::string> at_binding =
        binding && binding->fingerprint ? binding->fingerprint : previous->audioFingerprint;
    // An empty optional differs from every string, so with no fingerprint on record the audio is
    // encoded afresh.
    if (at_binding != fingerprint) return std::nullopt;
    return primary_audio_entry(*previous);
}
}  // namespace

Result<PackageBuildResult> build_package_files(const store::Transcript& row, const TavikPackageTranscriptPayload& payload,
                                               const std::optional<std::string>& existing_path, store::Db& db,
                                               const std::string& source_audio, const std::string& fingerprint,
                                               const DocumentBinding& binding, bool carry_audio) {
    const std::string stem = path_stem(row.filename).value_or("transcript");
    // A blank title falls back to the file's stem; a title with text is used as typed, outer
    // spaces included.
    const bool titled = row.case_title && !platform::trim_white_space(*row.case_title).empty();
    const std::string title = titled ? *row.case_title : stem;
    // Known before any audio is encoded or the package replaced: a package it would not open again.
    std::string transcript_json = TRY(transcript_json_within_bounds(payload));

    auto words = parse_words_from_json_values(payload.words);
    // Names go in before the paragraphs and subtitles are made, as both are given these words.
    name_speakers_as_shown(words, payload.channelConfig);
    auto paragraphs = paragraphs_from_json_or_words(payload.paragraphs, words);
    auto settings = desktop::load_export_word_settings(db);
    std::string vtt = words_to_vtt(words), srt = words_to_srt(words);
    auto docx = TRY(desktop::build_docx_bytes_from_text(
        format_speaker_paragraphs_for_export(paragraphs, settings.line_template, settings.blank_line_between_paragraphs)));

    std::optional<TavikPackageManifest> previous;
    if (existing_path) {
        // A manifest that cannot be read counts as none: the package gets a new creation time and
        // freshly encoded audio, and the build does not fail.
        auto read = read_manifest_from_zip(*existing_path);
        if (read) previous = std::move(*read);
    }
    const std::string created_at = previous ? previous->createdAt : platform::rfc3339_utc_now();
    const std::string updated_at = platform::rfc3339_utc_now();

    PackageBuildResult result;
    // Filled by position, so the order must match ViewInputs. The empty primary entry, format and
    // assets are set by one of the two branches below.
    ViewInputs in{title, {}, std::move(vtt), std::move(srt), std::string(docx.begin(), docx.end()), source_audio,
                  fingerprint, created_at, updated_at, {}, {}, binding.documentId.empty() ? std::nullopt : std::optional(binding.documentId),
                  std::move(transcript_json)};
    auto primary = carry_audio ? reusable_primary(previous, fingerprint, binding.bound ? std::optional(binding) : std::nullopt)
                               : std::nullopt;
    // Only the description of the audio is copied here; files gets no audio entry, and
    // reused_audio records that.
    if (primary) {
        in.primary_entry = std::move(*primary);
        in.format = previous->audioFormat.value_or(TavikPackageAudioFormat{"flac", 1, "mono", in.primary_entry, {}});
        in.assets = previous->assets;
        // The carried-over audio keeps the record of the file it was made from.
        if (previous->primaryAudioOriginalPath) in.source_audio = *previous->primaryAudioOriginalPath;
        // and the fingerprint of the files it was encoded from: a changed source is still seen.
        in.fingerprint = previous->audioFingerprint.value_or(fingerprint);
        result.reused_audio = true;
    } else {
        // The random part keeps two builds of one row in separate folders, so the end of one
        // cannot remove the other's files.
        auto dir = std::make_shared<TempDirGuard>(fs::temp_directory_path() /
                                                  fmt::format("tavik_sync_{}_{}", row.id, platform::uuid_v4()));
        result.working_dir = dir;
        auto audio = TRY(prepare_flac_package_audio(parsed_channel_files(row), source_audio, dir->path(), stem, binding));
        // Runs before the moves below, which empty audio, and fails the whole build if one encoded
        // file cannot be opened.
        for (const auto& asset : audio.assets) result.files[asset.entryPath] = TRY(asset_working_file(dir->path(), asset));
        in.primary_entry = std::move(audio.primary_entry);
        in.format = std::move(audio.format);
        in.assets = std::move(audio.assets);
    }
    append_static_and_views(result.files, std::move(in));
    return result;
}

void append_static_and_views(PackageFiles& files, ViewInputs in) {
    // Built while the subtitles are still in place, since later lines move them out. For
    // audio/mix.flac the page is given ../audio/mix.flac, which steps up from its own folder
    // first.
    std::string player = build_player_html(in.title, "../" + in.primary_entry, in.vtt);
    files["README.md"] = build_package_readme(in.title, in.primary_entry);
    files["TAVIK-FORMAT.md"] = std::string(kFormatDescription);
    files[kVttViewEntry] = in.vtt;
    files[kSrtViewEntry] = in.srt;
    auto [beside_vtt, beside_srt] = co_located_subtitle_paths(in.primary_entry);
    files[beside_vtt] = std::move(in.vtt);
    files[beside_srt] = std::move(in.srt);
    files[kDocumentViewEntry] = std::move(in.docx);
    files[kPlayerViewEntry] = std::move(player);
    for (auto& [path, content] : build_launcher_files(in.primary_entry)) files[path] = std::move(content);
    auto manifest = build_v2_manifest_with_meta(std::move(in.created_at), std::move(in.updated_at), std::move(in.fingerprint),
                                                std::move(in.source_audio), in.primary_entry, std::move(in.format),
                                                std::move(in.assets));
    manifest.documentId = std::move(in.document_id);
    files[kTranscriptEntry] = std::move(in.transcript_json);
    files[kManifestEntry] = manifest_to_json(manifest);
}

Result<std::optional<TavikPackageManifest>> read_manifest_from_zip(const std::string& path) {
    if (!platform::exists_following_links(path)) return std::nullopt;
    // A file that is no ZIP gives none, while an error during the test itself is passed on as a
    // failure.
    if (!TRY(path_looks_like_zip(path))) return std::nullopt;
    auto archive = TRY(open_zip_for_reading(path, "Failed to open .tavik: ", "Invalid .tavik package: "));
    auto entry = TRY(read_zip_entry(archive.get(), kManifestEntry, kManifestLimit, "Failed to read manifest.json: "));
    if (!entry.text) return std::nullopt;
    if (!platform::is_valid_utf8(*entry.text)) return fail("Failed to read manifest.json: stream did not contain valid UTF-8");
    auto manifest = manifest_from_json(*entry.text);
    if (!manifest) return fail("Invalid manifest.json: " + manifest.error());
    return std::optional(std::move(*manifest));
}

std::vector<std::string> collect_audio_asset_paths(const store::Transcript& row,
                                                   const std::vector<store::AudioChunkRow>& chunks) {
    std::vector<std::string> candidates;
    if (row.source_file_path) candidates.push_back(*row.source_file_path);
    if (row.file_url) candidates.push_back(*row.file_url);
    if (auto files = parsed_channel_files(row); files && files->is_object()) {
        auto paths = files->find("channelPaths");
        if (paths != files->end() && paths->is_array())
            for (const auto& p : *paths)
                if (p.is_string()) candidates.push_back(p.get<std::string>());
    }
    // The fingerprint hashes the paths in this order, so moving a group of candidates would change
    // it for unchanged files and cause a fresh encode.
    for (const auto& c : chunks) candidates.push_back(c.filePath);

    std::vector<std::string> taken;
    std::set<std::string> seen;
    for (auto& c : candidates) {
        if (platform::trim_white_space(c).empty() || inside_package_cache(c) || !platform::exists_following_links(c)) continue;
        // insert copies the path before the move. Paths are compared as text, so two spellings of
        // one file are both taken.
        if (seen.insert(c).second) taken.push_back(std::move(c));
    }
    return taken;
}

Result<std::string> own_audio_fingerprint(store::Db& db, const std::string& transcript_id) {
    const auto row = TRY(load_transcript(db, transcript_id));
    const auto chunks = TRY(store::get_audio_chunks(transcript_id));
    return compute_audio_fingerprint(row, chunks);
}

std::string compute_audio_fingerprint(const store::Transcript& row, const std::vector<store::AudioChunkRow>& chunks) {
    std::string stream;
    for (const auto& path : collect_audio_asset_paths(row, chunks)) {
        stream += path;
        // This byte does not occur in valid UTF-8, so the end of such a path cannot run into the
        // size that follows or into the next path.
        stream += '\xFF';
        struct stat st;
        // A file that vanished since it was listed, or one dated before 1970, adds its path alone.
        if (::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
            // Seconds are widened before the multiplication: 1700000000 s and 5 ns give
            // 1700000000000000005, which fits 64 unsigned bits.
            const std::uint64_t ns = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
            // Contents are not read, so a file rewritten with the same bytes but a new time still
            // changes the fingerprint.
            stream += fmt::format("{}:{}", static_cast<std::uint64_t>(st.st_size), ns);
            stream += '\xFF';
        }
    }
    return fmt::format("{:x}", platform::siphash13_zero_key(stream));
}
}  // namespace tavik_document
