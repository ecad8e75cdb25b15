/*
 * Answers the commands that read transcripts: a handler takes its arguments from the Call, asks
 * the store, and turns what comes back into a JSON Reply. A store error passes through as the
 * command's error, while the full-row and editor lookups answer an id without a row with null.
 * Registration binds the names to these handlers and then adds the write commands to the same
 * table.
 */
#include "store/commands.hpp"
#include "store/editor_load.hpp"
#include "store/transcript.hpp"
#include "store/transcript_lists.hpp"

namespace store {
namespace {
using commands::Call;
using commands::Reply;

Result<Reply> optional_transcript_reply(Result<std::optional<Transcript>>&& t) {
    // Failure is tested first, since the optional inside can be read only once the Result holds
    // one; a missing row is then a successful null.
    if (!t) return fail(t.error());
    if (!*t) return Reply(nullptr);
    return transcript_to_json(std::move(**t));
}

Result<Reply> get_transcript(const Call& call) {
    return optional_transcript_reply(get_transcript_sync(call.args.str("id")));
}

// "withoutWords": the row without the texts of its words, each named by its digest instead.
Result<Reply> get_transcript_for_editor(const Call& call) {
    auto row = TRY(get_transcript_for_editor_sync(call.args.str("id")));
    if (!row) return Reply(nullptr);
    if (call.args.opt_flag("withoutWords").value_or(false)) return editor_row_without_words_to_json(std::move(*row));
    return transcript_to_json(std::move(*row));
}

Result<Reply> get_transcript_heavy_blobs(const Call& call) {
    return heavy_blobs_to_json(TRY(get_transcript_heavy_blobs_sync(call.args.str("id"))));
}

Result<Reply> get_all_zevuzoreduz(const Call&) {
    // Made an array before the loop, so that an empty table answers [] and not null.
    Reply out = Reply::array();
    for (auto& t : TRY(get_all_zevuzoreduz_sync())) out.push_back(transcript_to_json(std::move(t)));
    return out;
}

Result<Reply> get_all_zevuzoreduz_summary(const Call&) { return get_all_zevuzoreduz_summary_sync(); }
Result<Reply> get_all_zevuzoreduz_summary_light(const Call&) { return get_all_zevuzoreduz_summary_light_sync(); }
}  // namespace

void register_transcript_commands(commands::HandlerTable& table) {
    table.add("get_transcript", get_transcript);
    table.add("get_transcript_for_editor", get_transcript_for_editor);
    table.add("get_transcript_heavy_blobs", get_transcript_heavy_blobs);
    table.add("get_all_zevuzoreduz", get_all_zevuzoreduz);
    table.add("get_all_zevuzoreduz_summary", get_all_zevuzoreduz_summary);
    table.add("get_all_zevuzoreduz_summary_light", get_all_zevuzoreduz_summary_light);
    register_transcript_update_commands(table);
}
}  // namespace store
