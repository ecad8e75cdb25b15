/*
 * Reads one transcript in two parts, the record the editor opens with and its heavy columns, and
 * shapes both as JSON. The `_sync` functions open a connection of their own and make sure the
 * table exists, then call the loaders that take a `Db`. Those put their prefix on any error, so
 * callers pass it on unchanged.
 */
#include "store/editor_load.hpp"

#include <cstdint>
#include <cstdio>

#include "store/schema.hpp"

namespace store {
namespace {
constexpr const char* kEditorPrefix = "Failed to load transcript for editor: ";
constexpr const char* kHeavyPrefix = "Failed to load transcript heavy blobs: ";

template <class T>
Result<T> with_prefix(const char* prefix, Result<T> r) {
    if (!r) return fail(prefix + r.error());
    return r;
}

Result<Transcript> read_editor_row(Db& db, const std::string& id) {
    auto st = TRY(db.query_row("SELECT " + transcript_select_list(true) + " FROM simple_zevuzoreduz WHERE id = ?1",
                               id));
    return transcript_from_row(st);
}

Result<TranscriptHeavyBlobs> read_heavy_row(Db& db, const std::string& id) {
    auto st = TRY(db.query_row(
        "SELECT " + transcript_group_columns(FieldGroup::Heavy) + " FROM simple_zevuzoreduz WHERE id = ?1", id));
    return transcript_group_from_row(FieldGroup::Heavy, st);
}
}  // namespace

Result<Transcript> load_transcript_for_editor(Db& db, const std::string& id) {
    return with_prefix(kEditorPrefix, read_editor_row(db, id));
}

Result<TranscriptHeavyBlobs> load_transcript_heavy_blobs(Db& db, const std::string& id) {
    return with_prefix(kHeavyPrefix, read_heavy_row(db, id));
}

Result<std::optional<Transcript>> get_transcript_for_editor_sync(const std::string& id) {
    Db db = TRY(open_db());
    // On a new database the SELECT would otherwise fail for want of the table, not report a
    // missing row.
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    auto loaded = load_transcript_for_editor(db, id);
    if (loaded) return std::optional<Transcript>(std::move(*loaded));
    // The loader's only text that mentions "no rows" is the missing-row one.
    if (loaded.error().find("no rows") != std::string::npos) return std::optional<Transcript>{};
    return fail(loaded.error());
}

Result<TranscriptHeavyBlobs> get_transcript_heavy_blobs_sync(const std::string& id) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    return load_transcript_heavy_blobs(db, id);
}

std::string text_digest(std::string_view text) {
    std::uint32_t hash = 0x811c9dc5u;
    // Unsigned arithmetic wraps modulo 2^32. The byte must be unsigned, or one above 0x7f would
    // sign-extend and alter the upper bits. For "a": 0x811c9dc5 ^ 0x61 = 0x811c9da4, times the
    // prime gives "e40c292c".
    for (const unsigned char byte : text) hash = (hash ^ byte) * 16777619u;
    // Eight digits and the terminating NUL.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

platform::ordered_json editor_row_without_words_to_json(Transcript row) {
    // Empties the text once hashed, so the conversion below has no large string to carry.
    const auto digest = [](std::optional<std::string>& text) -> platform::ordered_json {
        if (!text) return nullptr;
        std::string d = text_digest(*text);
        text.reset();
        return d;
    };
    platform::ordered_json digests = platform::ordered_json::object();
    digests["rawJson"] = digest(row.raw_json);
    digests["editHistoryJson"] = digest(row.edit_history_json);
    // Moves the row away, so both digests must be taken before this.
    platform::ordered_json out = transcript_to_json(std::move(row));
    out.erase("rawJson");
    out.erase("editHistoryJson");
    out["omittedDigests"] = std::move(digests);
    return out;
}

platform::ordered_json heavy_blobs_to_json(TranscriptHeavyBlobs b) {
    return transcript_to_json(std::move(b), FieldGroup::Heavy);
}
}  // namespace store
