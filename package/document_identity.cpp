/*
 * Builds, stores and compares the identity of a .tavik package: its manifest's document id plus
 * the name, size and CRC-32 of its FLAC entries. The identity is read from an open archive, kept
 * as JSON in a table with one row per transcript, and later compared as a whole with the file on
 * disk to decide whether that is still the package that was bound. The functions that query the
 * table create it first when needed, so they can be called in any order.
 */
#include "package/document_identity.hpp"

#include <algorithm>
#include <sys/stat.h>

#include "package/package_playback.hpp"
#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "platform/uuid.hpp"

namespace tavik_document {
namespace {
using platform::json;

// One row per transcript, beside the transcripts table so that the row's shape stays as older
// versions read it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS tavik_document_bindings (transcript_id TEXT PRIMARY KEY, document_id TEXT NOT NULL, "
    "document_path TEXT, identity_json TEXT, audio_fingerprint TEXT)";

// The folder must match exactly but the extension may be in any case: "audio/a.FLAC" counts,
// "Audio/a.flac" does not.
bool is_audio_entry(const std::string& name) {
    return name.starts_with("audio/") && platform::ends_with_ignoring_ascii_case(name, ".flac");
}

// A missing document id is left out, not written as null, and reads back as missing, so a stored
// identity still equals the one it was made from.
json identity_json(const DocumentIdentity& identity) {
    json audio = json::array();
    for (const auto& a : identity.audio) audio.push_back({{"crc", a.crc}, {"entry", a.entry}, {"size", a.size}});
    json out = {{"audio", std::move(audio)}};
    if (identity.documentId) out["documentId"] = *identity.documentId;
    return out;
}

// The record this program wrote; anything else reads as no identity.
std::optional<DocumentIdentity> identity_from_json(const std::string& text) {
    auto parsed = platform::parse_json(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    DocumentIdentity identity;
    if (auto id = parsed->find("documentId"); id != parsed->end() && id->is_string()) identity.documentId = id->get<std::string>();
    auto audio = parsed->find("audio");
    if (audio == parsed->end() || !audio->is_array()) return std::nullopt;
    for (const auto& a : *audio) {
        // One malformed entry voids the whole record, since a shortened list would describe a
        // different package. The binding then loads without `bound`, and ownership falls back to
        // the stored-path rule.
        if (!a.is_object() || !a.contains("entry") || !a["entry"].is_string() || !a.contains("size") ||
            !a["size"].is_number_unsigned() || !a.contains("crc") || !a["crc"].is_number_unsigned())
            return std::nullopt;
        identity.audio.push_back({a["entry"].get<std::string>(), a["size"].get<std::uint64_t>(), a["crc"].get<std::uint32_t>()});
    }
    return identity;
}
}  // namespace

DocumentIdentity identity_of_archive(zip_t* archive, const tavik_package::TavikPackageManifest& manifest) {
    DocumentIdentity identity{manifest.documentId, {}};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        const std::string name = st.name;
        if (!is_audio_entry(name)) continue;
        // A size or checksum the archive does not state is recorded as 0, so the entry still
        // counts in the comparison.
        identity.audio.push_back({name, (st.valid & ZIP_STAT_SIZE) ? st.size : 0, (st.valid & ZIP_STAT_CRC) ? st.crc : 0});
    }
    // Equality compares the lists position by position; sorting by name makes two archives with
    // the same entries in a different order compare equal.
    std::sort(identity.audio.begin(), identity.audio.end(), [](const auto& a, const auto& b) { return a.entry < b.entry; });
    return identity;
}

Result<DocumentIdentity> read_document_identity(const std::string& path) {
    auto archive = TRY(tavik_package::open_zip_for_reading(path, "Failed to open .tavik: ", "Invalid .tavik package: "));
    auto manifest = TRY(tavik_package_audio::read_manifest_from_archive(archive.get()));
    return identity_of_archive(archive.get(), manifest);
}

Result<std::optional<DocumentBinding>> load_document_binding(store::Db& db, const std::string& transcript_id) {
    TRY_STATUS(db.exec_batch(kCreateTable));
    auto st = TRY(db.prepare("SELECT document_id, document_path, identity_json, audio_fingerprint FROM tavik_document_bindings "
                             "WHERE transcript_id = ?1"));
    TRY_STATUS(st.bind_all(transcript_id));
    if (!TRY(st.step())) return std::nullopt;
    DocumentBinding binding{TRY(st.text(0)), TRY(st.opt_text(1)), std::nullopt, TRY(st.opt_text(3))};
    // An unreadable identity costs only `bound`; the document id, path and fingerprint of the row
    // are still returned.
    if (auto identity = TRY(st.opt_text(2))) binding.bound = identity_from_json(*identity);
    return std::optional(std::move(binding));
}

// Replaces every column of an existing row, so the caller must pass the complete binding: an empty
// `path`, `bound` or `fingerprint` clears the stored value. The update keeps the row's rowid, so
// the rowid order used by transcripts_that_bound_document follows a transcript's first binding,
// not its latest.
Status save_document_binding(store::Db& db, const std::string& transcript_id, const DocumentBinding& binding) {
    TRY_STATUS(db.exec_batch(kCreateTable));
    const std::optional<std::string> identity =
        binding.bound ? std::optional(platform::dump_json(identity_json(*binding.bound))) : std::nullopt;
    auto saved = db.execute(
        "INSERT INTO tavik_document_bindings (transcript_id, document_id, document_path, identity_json, audio_fingerprint) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(transcript_id) DO UPDATE SET document_id = excluded.document_id, "
        "document_path = excluded.document_path, identity_json = excluded.identity_json, "
        "audio_fingerprint = excluded.audio_fingerprint",
        transcript_id, binding.documentId, binding.path, identity, binding.fingerprint);
    if (!saved) return fail("Failed to record the .tavik document's identity: " + saved.error());
    return {};
}

Result<std::vector<std::string>> transcripts_that_bound_document(store::Db& db, const std::string& document_id) {
    TRY_STATUS(db.exec_batch(kCreateTable));
    // json_extract raises an error on malformed JSON, which would fail the whole query. The CASE
    // calls it only on valid text; other rows give NULL, which equals nothing and so drops out.
    auto st = TRY(db.prepare("SELECT transcript_id FROM tavik_document_bindings WHERE CASE WHEN json_valid(identity_json) THEN "
                             "json_extract(identity_json, '$.documentId') END = ?1 ORDER BY rowid"));
    TRY_STATUS(st.bind_all(document_id));
    std::vector<std::string> ids;
    while (TRY(st.step())) ids.push_back(TRY(st.text(0)));
    return ids;
}

Result<DocumentBinding> document_binding_or_new(store::Db& db, const std::string& transcript_id) {
    if (auto binding = TRY(load_document_binding(db, transcript_id))) return std::move(*binding);
    // The new id exists only in the returned value. Until save_document_binding stores it, another
    // call for the same transcript makes a different one.
    return DocumentBinding{platform::uuid_v4(), std::nullopt, std::nullopt, std::nullopt};
}

// Decides in steps: nothing at the path or no ZIP there is Absent, then the identity read from the
// package is held against the binding, or against the row's stored path when no identity was
// recorded.
Result<DocumentOwnership> document_ownership(const store::Transcript& row, const std::optional<DocumentBinding>& binding,
                                             const std::string& path) {
    if (!platform::exists_following_links(path)) return DocumentOwnership::Absent;
    // A pipe or a folder at the path is refused by the probe's own text, never waited on.
    if (!TRY(tavik_package::path_looks_like_zip(path))) return DocumentOwnership::Absent;
    auto identity = read_document_identity(path);
    // A ZIP that cannot be read as a package is reported as Foreign and not as an error, so the
    // caller treats it as somebody else's file.
    if (!identity) return DocumentOwnership::Foreign;
    if (binding && binding->bound)
        return binding->path == path && *binding->bound == *identity ? DocumentOwnership::Own : DocumentOwnership::Foreign;
    const bool stored_here = row.tavik_document_path && *row.tavik_document_path == path;
    return stored_here && !identity->documentId ? DocumentOwnership::Own : DocumentOwnership::Foreign;
}

// Runs the cheap tests first: the file must lie inside the package cache, be a regular file and
// have the size of some bound entry. Only then is its content read for the checksum.
bool verified_by_binding(const std::optional<DocumentBinding>& binding, const std::string& file) {
    if (!binding || !binding->bound || !tavik_package::inside_package_cache(file)) return false;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    bool sized = std::any_of(binding->bound->audio.begin(), binding->bound->audio.end(),
                             [&](const AudioEntryStamp& a) { return a.size == size; });
    if (!sized) return false;
    auto crc = tavik_package_audio::file_crc32(file);
    // Size and checksum must come from the same entry. With bound entries (100, A) and (200, B), a
    // file of 100 bytes with checksum B is not accepted.
    return crc && std::any_of(binding->bound->audio.begin(), binding->bound->audio.end(),
                              [&](const AudioEntryStamp& a) { return a.size == size && a.crc == *crc; });
}
}  // namespace tavik_document
