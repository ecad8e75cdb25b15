/*
 * Works out where a transcript's .tavik document lives, binds the transcript's row to that path
 * and copies a document elsewhere. A path stored in the row wins; otherwise one is derived from
 * the first local audio file that exists and numbered if the name is taken. Binding checks for
 * audio, moves the old JSON sidecar aside, picks the path and stores it last, so a failure on the
 * way leaves the row unchanged. The database rows are also searched to see which paths other
 * transcripts hold.
 */
#include "package/document_location.hpp"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <sys/stat.h>

#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/text.hpp"

namespace tavik_document {
namespace fs = std::filesystem;
using tavik_package::path_join;
using tavik_package::path_parent;
using tavik_package::path_utf8_stem;

namespace {
// Bounds the search for a free name: the wanted name itself, then " (2)" up to " (1000)".
constexpr int kFreeNames = 1000;

bool non_blank(const std::optional<std::string>& text) {
    return text && !platform::trim_white_space(*text).empty();
}

// Swaps the audio's extension within its folder: "/a/talk.mp3" gives "/a/talk.tavik".
// "/a/talk.wav" gives the same path, which is why a derived path still has to go through
// free_document_path.
Result<std::string> beside_audio(const std::string& audio_path, const char* extension) {
    auto stem = path_utf8_stem(audio_path);
    if (!stem) return fail("Invalid audio path");
    return path_join(path_parent(audio_path), platform::fitted_file_name(*stem, extension));
}

// The first binding renames "{stem}.tavik.json" to "….bak" unless a package already stands at the
// derived path or a backup exists; every failure here is silent.
void move_legacy_sidecar_aside(const store::Transcript& row) {
    auto audio = sidecar_audio_path(row);
    if (!audio) return;
    auto sidecar = legacy_sidecar_path_for_audio(*audio);
    if (!sidecar || !platform::exists_following_links(*sidecar)) return;
    auto document = tavik_document_path_for_audio(*audio);
    if (!document) return;
    if (platform::exists_following_links(*document)) {
        auto zip = tavik_package::path_looks_like_zip(*document);
        // A probe that fails counts like a package and leaves the sidecar where it is; only a file
        // known not to be a ZIP lets the move go on.
        if (!zip || *zip) return;
    }
    const std::string backup = *sidecar + ".bak";
    // A rename replaces an existing target, so an earlier backup has to be looked for first.
    if (platform::exists_following_links(backup)) return;
    std::error_code ignored;
    fs::rename(*sidecar, backup, ignored);
}
}  // namespace

Result<store::Transcript> load_transcript(store::Db& db, const std::string& id) {
    // Inside the lambda TRY returns only from the lambda, so query and decoding failures both get
    // the prefix added below.
    auto row = [&]() -> Result<store::Transcript> {
        auto st = TRY(db.query_row("SELECT " + store::transcript_select_list() + " FROM simple_zevuzoreduz WHERE id = ?1", id));
        return store::transcript_from_row(st);
    }();
    if (!row) return fail("Failed to load transcript: " + row.error());
    return row;
}

Status set_tavik_document_path(store::Db& db, const std::string& id, const std::string& path) {
    auto changed = db.execute("UPDATE simple_zevuzoreduz SET tavik_document_path = ?2 WHERE id = ?1", id, path);
    if (!changed) return fail("Failed to set tavik_document_path: " + changed.error());
    return {};
}

// Tries the three paths in this order and returns the first that exists, so a file that has since
// vanished gives way to the next one. Web addresses are passed over because they name no local
// file.
std::optional<std::string> sidecar_audio_path(const store::Transcript& row) {
    for (const auto* candidate : {&row.opened_from_path, &row.source_file_path, &row.file_url}) {
        if (!non_blank(*candidate)) continue;
        const std::string& path = **candidate;
        if (path.starts_with("http://") || path.starts_with("https://")) continue;
        if (platform::exists_following_links(path)) return path;
    }
    return std::nullopt;
}

Result<std::string> tavik_document_path_for_audio(const std::string& audio_path) { return beside_audio(audio_path, ".tavik"); }

Result<std::string> legacy_sidecar_path_for_audio(const std::string& audio_path) {
    return beside_audio(audio_path, ".tavik.json");
}

std::optional<std::string> resolve_tavik_document_path(const store::Transcript& row) {
    // The stored path is returned as it stands, even when no file is there yet.
    if (non_blank(row.tavik_document_path)) return row.tavik_document_path;
    auto audio = sidecar_audio_path(row);
    if (!audio) return std::nullopt;
    auto path = tavik_document_path_for_audio(*audio);
    return path ? std::optional(*path) : std::nullopt;
}

Result<std::string> free_document_path(store::Db& db, const std::string& wanted, const std::string& transcript_id) {
    const std::string parent = path_parent(wanted);
    const std::string stem = tavik_package::path_stem(wanted).value_or("transcript");
    for (int n = 1; n <= kFreeNames; ++n) {
        const std::string candidate = n == 1 ? wanted : path_join(parent, platform::fitted_file_name(stem, fmt::format(" ({}).tavik", n)));
        if (platform::exists_following_links(candidate)) {
            if (n > 1) continue;
            auto zip = tavik_package::path_looks_like_zip(candidate);
            // An existing file under the wanted name is acceptable only if it is no ZIP, as with
            // the older JSON document. A numbered name must not exist at all.
            if (!zip || *zip) continue;
        }
        // A numbered name is also skipped when its cache folder already exists, or cannot be
        // worked out, so a new document does not start with another package's extracted files.
        if (n > 1)
            if (auto cache = tavik_package::package_cache_dir(candidate); !cache || platform::exists_following_links(*cache))
                continue;
        // Another transcript may be bound to a path where nothing has been written yet, which the
        // file checks cannot show. The transcript's own row is excluded so that it does not block
        // itself.
        auto st = TRY(db.prepare("SELECT 1 FROM simple_zevuzoreduz WHERE tavik_document_path = ?1 AND id <> ?2 LIMIT 1"));
        TRY_STATUS(st.bind_all(candidate, transcript_id));
        if (!TRY(st.step())) return candidate;
    }
    return fail(fmt::format("No free name for a .tavik document beside {}", wanted));
}

Result<std::optional<std::string>> document_path_for_transcript(store::Db& db, const store::Transcript& row) {
    // A bound transcript must skip the search: its own package on disk would count as taken, and
    // "talk.tavik" would turn into "talk (2).tavik".
    if (non_blank(row.tavik_document_path)) return row.tavik_document_path;
    auto derived = resolve_tavik_document_path(row);
    if (!derived) return std::nullopt;
    return std::optional(TRY(free_document_path(db, *derived, row.id)));
}

Result<std::string> ensure_tavik_document_for_transcript(const std::string& id) {
    auto db = TRY(store::open_db());
    auto row = TRY(load_transcript(db, id));
    // A stored path alone is not enough; one of the row's local audio files must still exist.
    if (!resolve_tavik_document_path(row) || !sidecar_audio_path(row)) return fail(kNoLocalAudioText);
    move_legacy_sidecar_aside(row);
    auto path = TRY(document_path_for_transcript(db, row));
    if (!path) return fail(kNoLocalAudioText);
    TRY_STATUS(set_tavik_document_path(db, id, *path));
    return *path;
}

Result<std::vector<std::string>> transcripts_bound_to_document(store::Db& db, const std::string& path) {
    std::vector<std::string> bound_ids;
    struct stat wanted;
    const bool exists = ::stat(path.c_str(), &wanted) == 0;
    auto st = TRY(db.prepare("SELECT id, tavik_document_path FROM simple_zevuzoreduz WHERE tavik_document_path IS NOT NULL "
                             "ORDER BY created_at, rowid"));
    while (TRY(st.step())) {
        const std::string bound = TRY(st.text(1));
        struct stat found;
        // The path text is compared first, which also works when the file is gone. Device and
        // inode then catch the same file reached through a link or another spelling.
        if (bound == path || (exists && ::stat(bound.c_str(), &found) == 0 && found.st_dev == wanted.st_dev &&
                              found.st_ino == wanted.st_ino))
            bound_ids.push_back(TRY(st.text(0)));
    }
    return bound_ids;
}

Result<std::string> copy_tavik_document_from(const std::string& source, const std::string& destination) {
    // Copying a file onto itself would truncate it first.
    struct stat from, to;
    if (::stat(source.c_str(), &from) == 0 && ::stat(destination.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        return fail("Failed to copy .tavik document: the destination is the live document itself");
    // Content and mode are both taken from this one descriptor, so they belong to the same file
    // even if the path is replaced during the copy.
    auto opened = platform::open_regular_file(source);
    if (!opened) return fail("Failed to copy .tavik document: " + opened.error());
    const platform::Fd source_fd(*opened);
    const std::function<Status(int)> copy = [&](int to_fd) { return platform::copy_contents(source_fd.fd, to_fd); };
    if (auto copied = platform::replace_file(destination, copy); !copied)
        return fail("Failed to copy .tavik document: " + copied.error());
    // The copy is as private as the document it copies.
    struct stat source_st {};
    // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. A failure
    // here is ignored, as the copy is already in place.
    if (::fstat(source_fd.fd, &source_st) == 0) (void)::chmod(destination.c_str(), source_st.st_mode & 07777);
    return tavik_package::path_text(destination);
}
}  // namespace tavik_document
