#include "store/commands.hpp"
#include "store/editor_load.hpp"
#include "store/transcript.hpp"
#include "store/transcript_lists.hpp"

namespace store {
namespace {
using core::Call;
using platform::json;

// Replies are plain JSON values; records are built in their declared key order first.
json reply(const platform::ordered_json& record) { return json(record); }

Result<json> optional_transcript_reply(const Result<std::optional<Transcript>>& t) {
    if (!t) return fail(t.error());
    if (!*t) return json(nullptr);
    return reply(transcript_to_json(**t));
}

Result<json> get_transcript(const Call& call) { return optional_transcript_reply(get_transcript_sync(call.args.str("id"))); }

Result<json> get_transcript_for_editor(const Call& call) {
    return optional_transcript_reply(get_transcript_for_editor_sync(call.args.str("id")));
}

Result<json> get_transcript_heavy_blobs(const Call& call) {
    return reply(heavy_blobs_to_json(TRY(get_transcript_heavy_blobs_sync(call.args.str("id")))));
}

Result<json> get_all_zevuzoreduz(const Call&) {
    json out = json::array();
    for (const auto& t : TRY(get_all_zevuzoreduz_sync())) out.push_back(reply(transcript_to_json(t)));
    return out;
}

Result<json> get_all_zevuzoreduz_summary(const Call&) { return reply(TRY(get_all_zevuzoreduz_summary_sync())); }

Result<json> get_all_zevuzoreduz_summary_light(const Call&) {
    return reply(TRY(get_all_zevuzoreduz_summary_light_sync()));
}
}  // namespace

void register_transcript_commands(core::HandlerTable& table) {
    table.add("get_transcript", get_transcript);
    table.add("get_transcript_for_editor", get_transcript_for_editor);
    table.add("get_transcript_heavy_blobs", get_transcript_heavy_blobs);
    table.add("get_all_zevuzoreduz", get_all_zevuzoreduz);
    table.add("get_all_zevuzoreduz_summary", get_all_zevuzoreduz_summary);
    table.add("get_all_zevuzoreduz_summary_light", get_all_zevuzoreduz_summary_light);
    register_transcript_update_commands(table);
}
}  // namespace store
