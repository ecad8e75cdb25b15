/*
 * Reads, writes and probes for the JSON text kept beside an audio file under two derived names.
 * Writing uses the sidecar name alone, while reading falls back to the older name. A live package
 * can stand at that older name, so both the reader and the probe test for a ZIP there.
 */
#include "package/legacy_sidecar.hpp"

#include <sys/stat.h>

#include "desktop/file_io.hpp"
#include "package/document_location.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/partial_file.hpp"
#include "platform/text.hpp"

namespace tavik_document {
namespace {
// stat follows links, so a link to a regular file counts; a folder or a missing path does not.
bool regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A check that fails counts as no ZIP, and the callers go on with their other tests.
bool looks_like_zip(const std::string& path) {
    auto zip = tavik_package::path_looks_like_zip(path);
    return zip && *zip;
}
}  // namespace

Result<std::string> get_tavik_data_path_for_audio(const std::string& audio_path) {
    return legacy_sidecar_path_for_audio(audio_path);
}

Result<std::string> get_legacy_tavik_package_path_for_audio(const std::string& audio_path) {
    return tavik_document_path_for_audio(audio_path);
}

Result<std::optional<std::string>> read_tavik_data_file(const std::string& audio_path) {
    const std::string sidecar = TRY(get_tavik_data_path_for_audio(audio_path));
    // Existence alone picks the sidecar: one that cannot be read is an error, not a reason to fall
    // back to older text.
    if (platform::exists_following_links(sidecar)) {
        auto text = desktop::read_utf8_file(sidecar);
        if (!text) return fail("Failed to read tavik data file: " + text.error());
        return std::optional(std::move(*text));
    }
    const std::string legacy = TRY(get_legacy_tavik_package_path_for_audio(audio_path));
    if (looks_like_zip(legacy)) return std::nullopt;
    if (!platform::exists_following_links(legacy)) return std::nullopt;
    auto text = desktop::read_utf8_file(legacy);
    if (!text) return fail("Failed to read fallback tavik data file: " + text.error());
    // Only the trimmed text is tested, and the text is returned with its leading white space.
    // Nothing past the brace is checked.
    if (!platform::trim_white_space(*text).starts_with("{")) return fail("Legacy .tavik sidecar must be JSON");
    return std::optional(std::move(*text));
}

Result<std::string> write_tavik_data_file(const std::string& audio_path, const std::string& json_content) {
    const std::string sidecar = TRY(get_tavik_data_path_for_audio(audio_path));
    // Written beside it and renamed over it: a link planted at the name is replaced, never
    // followed, and a failed write leaves the older file whole.
    if (auto written = platform::replace_file(sidecar, json_content, platform::AtLink::Replace); !written)
        return fail("Failed to write tavik data file: " + written.error());
    return sidecar;
}

std::optional<std::string> probe_adjacent_tavik_data(const std::vector<std::string>& audio_paths) {
    for (const auto& audio : audio_paths) {
        auto legacy = get_legacy_tavik_package_path_for_audio(audio);
        // A path that yields no name is skipped, so it does not end the search through the others.
        if (!legacy) continue;
        if (looks_like_zip(*legacy) && regular_file(*legacy)) return audio;
        auto sidecar = get_tavik_data_path_for_audio(audio);
        if (!sidecar) continue;
        if (regular_file(*sidecar)) return audio;
        // A hit needs only a regular file, so read_tavik_data_file may still refuse its text for
        // lacking the brace.
        if (!looks_like_zip(*legacy) && regular_file(*legacy)) return audio;
    }
    return std::nullopt;
}
}  // namespace tavik_document
