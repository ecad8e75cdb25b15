/*
 * Connects the package subsystem's functions to named commands: a handler takes its arguments from
 * the call, runs the matching function and wraps what comes back as a reply. TRY returns a failure
 * as the handler's own error, so nothing after it runs. A value that is merely absent travels as
 * null instead. Registration fills one table, to which the live document's commands are added
 * last.
 */
#include "package/commands.hpp"

#include "package/legacy_sidecar.hpp"
#include "package/package_import.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "platform/json.hpp"

namespace package {
namespace {
using commands::Call;
using commands::Reply;

// An empty text stays an empty string and only a missing one becomes null, so the caller can tell
// them apart.
Reply optional_text(const std::optional<std::string>& text) { return text ? Reply(*text) : Reply(nullptr); }

Result<Reply> read_tavik_data_file(const Call& c) {
    return optional_text(TRY(tavik_document::read_tavik_data_file(c.args.str("audioPath"))));
}

Result<Reply> write_tavik_data_file(const Call& c) {
    return Reply(TRY(tavik_document::write_tavik_data_file(c.args.str("audioPath"), c.args.str("jsonContent"))));
}

Result<Reply> get_tavik_data_path_for_audio(const Call& c) {
    return Reply(TRY(tavik_document::get_tavik_data_path_for_audio(c.args.str("audioPath"))));
}

Result<Reply> probe_adjacent_tavik_data(const Call& c) {
    return optional_text(tavik_document::probe_adjacent_tavik_data(c.args.strings("paths")));
}

// A transcript whose document this package replaced keeps its work beside it: every page is told
// where, so the user knows which file now holds whose work.
Result<Reply> open_transcript_from_tavik_package(const Call& c) {
    const std::string path = c.args.str("tavikPath");
    std::vector<tavik_document::KeptBeside> kept;
    // A failed open returns here, before the loop, so no event goes out whatever `kept` holds by
    // then.
    const std::string id = TRY(tavik_document::open_transcript_from_tavik_package(path, &kept));
    // The events are sent before the reply, one for each displaced transcript.
    for (const auto& k : kept)
        c.app.emit(tavik_document::kDocumentKeptBesideEvent,
                   {{"transcriptId", k.transcript_id}, {"path", k.path}, {"replacedBy", path}, {"openedAs", id}});
    return Reply(id);
}

Result<Reply> ensure_tavik_package_playback(const Call& c) {
    return tavik_package_audio::playback_paths_json(TRY(tavik_package_audio::ensure_tavik_package_playback(c.args.str("transcriptId"))));
}
}  // namespace

void register_commands(commands::HandlerTable& table) {
    table.add("read_tavik_data_file", read_tavik_data_file);
    table.add("write_tavik_data_file", write_tavik_data_file);
    table.add("get_tavik_data_path_for_audio", get_tavik_data_path_for_audio);
    table.add("probe_adjacent_tavik_data", probe_adjacent_tavik_data);
    table.add("ensure_tavik_package_playback", ensure_tavik_package_playback);
    table.add("open_transcript_from_tavik_package", open_transcript_from_tavik_package);
    register_document_commands(table);
}
}  // namespace package
