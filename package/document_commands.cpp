// The live document's commands: bind and write in the background, request a rewrite, rewrite and
// wait, ask where it is, and save a copy where the user picks. Two answer null for a failure the
// interface expects, recognised by a fixed piece of its text.
#include <exception>
#include <filesystem>
#include <unistd.h>

#include "desktop/file_dialog.hpp"
#include "package/commands.hpp"
#include "package/document_location.hpp"
#include "package/document_sync.hpp"
#include "package/paths.hpp"
#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"

namespace package {
namespace {
using commands::Call;
using commands::Reply;
using namespace tavik_document;

bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

Result<Reply> ensure_tavik_document(const Call& c) {
    const std::string id = c.args.str("transcriptId");
    auto path = ensure_tavik_document_for_transcript(id);
    if (!path) {
        if (contains(path.error(), "no writable local audio")) return Reply(nullptr);
        return std::unexpected(path.error());
    }
    spawn_background_tavik_sync(c.app, id);
    return Reply(*path);
}

Result<Reply> schedule_tavik_document_sync(const Call& c) {
    spawn_background_tavik_sync(c.app, c.args.str("transcriptId"));
    return Reply(nullptr);
}

Result<Reply> sync_tavik_document(const Call& c) {
    auto path = sync_tavik_document_for_transcript(c.args.str("transcriptId"));
    if (!path) {
        if (contains(path.error(), "No writable path")) return Reply(nullptr);
        return std::unexpected(path.error());
    }
    return Reply(*path);
}

Result<Reply> get_tavik_document_path_for_transcript(const Call& c) {
    auto db = TRY(store::open_db());
    auto row = TRY(load_transcript(db, c.args.str("transcriptId")));
    auto path = TRY(document_path_for_transcript(db, row));
    return path ? Reply(*path) : Reply(nullptr);
}

// "{stem of the row's filename}.tavik", or "transcript.tavik".
std::string default_copy_name(const store::Transcript& row) {
    return platform::fitted_file_name(tavik_package::path_utf8_stem(row.filename).value_or("transcript"), ".tavik");
}

// The document's folder when it is one.
std::string copy_start_folder(const std::string& document_path) {
    const std::string parent = tavik_package::path_parent(document_path);
    std::error_code ec;
    return !parent.empty() && std::filesystem::is_directory(parent, ec) ? parent : std::string();
}

// The chosen name keeps a ".tavik" in any letter case; any other extension is replaced by it.
std::string with_package_extension(const std::string& chosen) {
    auto ext = tavik_package::path_extension(chosen);
    if (ext && platform::ascii_lower(*ext) == "tavik") return platform::lossy_utf8(chosen);
    return tavik_package::path_with_extension(chosen, "tavik");
}

bool folder_writable(const std::string& path) {
    const std::string parent = tavik_package::path_parent(path);
    return ::access(parent.empty() ? "." : parent.c_str(), W_OK) == 0;
}

// The body of both save-a-copy commands: the live document rewritten first (a cancelled dialog
// still leaves it fresh), then copied where the user picks. A document on a folder that cannot be
// written (a locked stick, a read-only share) cannot be rewritten: the copy is written from the
// transcript instead, so the corrections still leave.
Result<Reply> save_document_copy(const Call& c) {
    const std::string id = c.args.str("transcriptId");
    auto db = TRY(store::open_db());
    const store::Transcript row = TRY(load_transcript(db, id));
    const auto bound = TRY(document_path_for_transcript(db, row));
    auto synced = sync_tavik_document_for_transcript(id);
    if (!synced && (!bound || folder_writable(*bound))) return fail(synced.error());
    const std::string document = synced ? *synced : *bound;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filters = {{"TAVIK package", {"tavik"}}};
    request.default_name = default_copy_name(row);
    request.start_folder = copy_start_folder(document);
    auto chosen = TRY(desktop::run_file_dialog(c.app, request));
    if (!chosen || chosen->empty()) return Reply(nullptr);
    const std::string destination = with_package_extension(chosen->front());
    Result<std::string> copied;
    try {
        copied = c.app.runtime()
                     .run_blocking([&] {
                         return synced ? copy_tavik_document_from(document, destination)
                                       : write_transcript_package_copy(id, destination);
                     })
                     .get();
    } catch (const std::exception& e) {
        return fail(std::string("copy_tavik_document join: ") + e.what());
    }
    TRY(std::move(copied));
    return Reply(destination);
}
}  // namespace

void register_document_commands(commands::HandlerTable& table) {
    table.add("ensure_tavik_document", ensure_tavik_document);
    table.add("schedule_tavik_document_sync", schedule_tavik_document_sync);
    table.add("sync_tavik_document", sync_tavik_document);
    table.add("get_tavik_document_path_for_transcript", get_tavik_document_path_for_transcript);
    table.add("copy_tavik_document", save_document_copy);
    table.add("export_transcript_to_tavik_package", save_document_copy);
}
}  // namespace package
