/*
 * Connects the command table to the chunk store and to the clearing of the database, turning call
 * arguments into rows and results into JSON. TRY and TRY_STATUS hand the first failure back at
 * once, so a success reply is only given after the store call has succeeded.
 */
#include "store/audio_chunks.hpp"
#include "store/clear_database.hpp"
#include "store/commands.hpp"

namespace store {
namespace {
using commands::Call;
using commands::Reply;

Result<Reply> get_audio_chunks_command(const Call& call) {
    Reply out = Reply::array();
    for (const auto& row : TRY(get_audio_chunks(call.args.str("transcriptId")))) out.push_back(audio_chunk_row_to_json(row));
    return out;
}

Result<commands::json> save_audio_chunks_command(const Call& call) {
    std::vector<AudioChunkInsert> chunks;
    // The whole list is built first, so the save gets every chunk in one call.
    for (const auto& c : call.args.value("chunks")) chunks.push_back(audio_chunk_insert_table().from_json(c));
    TRY_STATUS(save_audio_chunks(call.args.str("transcriptId"), chunks));
    return commands::ok_null();
}

Result<commands::json> clear_local_database_command(const Call&) {
    return commands::done_with_warning(TRY(clear_local_database()));
}
}  // namespace

void register_chunk_commands(commands::HandlerTable& table) {
    table.add("get_audio_chunks", get_audio_chunks_command);
    table.add("save_audio_chunks", save_audio_chunks_command);
    table.add("clear_local_database", clear_local_database_command);
}
}  // namespace store
