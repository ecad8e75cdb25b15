#include "store/audio_chunks.hpp"
#include "store/clear_database.hpp"
#include "store/commands.hpp"

namespace store {
namespace {
using core::Call;
using core::Reply;

Result<Reply> get_audio_chunks_command(const Call& call) {
    Reply out = Reply::array();
    for (const auto& row : TRY(get_audio_chunks(call.args.str("transcriptId")))) out.push_back(audio_chunk_row_to_json(row));
    return out;
}

Result<core::json> save_audio_chunks_command(const Call& call) {
    std::vector<core::args::AudioChunkInsert> chunks;
    for (const auto& c : call.args.value("chunks")) chunks.push_back(core::args::audio_chunk_insert_from(c));
    TRY_STATUS(save_audio_chunks(call.args.str("transcriptId"), chunks));
    return core::ok_null();
}

Result<core::json> clear_local_database_command(const Call&) {
    TRY_STATUS(clear_local_database());
    return core::ok_null();
}
}  // namespace

void register_chunk_commands(core::HandlerTable& table) {
    table.add("get_audio_chunks", get_audio_chunks_command);
    table.add("save_audio_chunks", save_audio_chunks_command);
    table.add("clear_local_database", clear_local_database_command);
}
}  // namespace store
